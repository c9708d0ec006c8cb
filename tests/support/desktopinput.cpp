/*
 * Reads the cursor image over an X connection opened and closed within each call; no display,
 * extension or image leaves the answer empty.
 */
#include "support/desktopinput.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

std::optional<bool> pointerShown()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    std::optional<bool> shown;
    if (XFixesQueryExtension(display, &eventBase, &errorBase)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            bool opaque = false;
            const long count = long(image->width) * image->height;
            // Alpha is the top byte of a 32-bit ARGB pixel: 0x80000000 gives 0x80, visible, while
            // 0x00ffffff gives 0.
            for (long i = 0; i < count && !opaque; ++i)
                opaque = (image->pixels[i] >> 24) & 0xff;
            shown = opaque;
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return shown;
}
