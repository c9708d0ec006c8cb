// Linked only into sanitizer builds. libVLC unloads its plugins (and with them the libraries
// they load) when it is released. LeakSanitizer can then no longer name their frames, so no
// suppression can match them, and ThreadSanitizer stops outright when a library named by a
// called_from_lib suppression goes. Keeping every loaded module in memory until exit lets
// lsan.supp and tsan.supp work.
extern "C" int dlclose(void*)
{
    return 0;
}
