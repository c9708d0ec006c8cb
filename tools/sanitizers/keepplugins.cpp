// Linked only into AddressSanitizer builds. libVLC unloads its plugins when it is released,
// after which LeakSanitizer can no longer name their frames and no suppression can match
// them. Keeping every loaded module in memory until exit lets lsan.supp work.
extern "C" int dlclose(void*)
{
    return 0;
}
