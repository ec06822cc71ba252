/* Presses a window's close button the way a window manager does: a WM_DELETE_WINDOW client
 * message to every top-level window of process PID (whose title contains TITLE, when given).
 *   wm-close PID [TITLE]    exit 0 when a window was sent the message, 1 when none was found */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Gives -1 when the property is absent, empty or not a cardinal; a read with the wrong type
   succeeds but returns no items. */
static long window_pid(Display* d, Window w, Atom pid_atom) {
    Atom type;
    int format;
    unsigned long n, rest;
    unsigned char* data = NULL;
    long pid = -1;
    const int status = XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                          &n, &rest, &data);
    /* Xlib returns items of format 32 as an array of longs, also where a long has 64 bits, so the
       value is read through unsigned long. */
    if (status == Success && data && n == 1) pid = (long)*(unsigned long*)data;
    if (data) XFree(data);
    return pid;
}

/* Looks for `title` as a case-sensitive run of bytes anywhere in the window's name. Without a
   title every window matches; with one, a window that has no name does not. */
static int title_matches(Display* d, Window w, const char* title) {
    if (!title) return 1;
    XTextProperty text;
    if (!XGetWMName(d, w, &text) || !text.value) return 0;
    const int found = strstr((const char*)text.value, title) != NULL;
    XFree(text.value);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: wm-close PID [TITLE]\n", stderr);
        return 2;
    }
    const long pid = strtol(argv[1], NULL, 10);
    const char* title = argc > 2 ? argv[2] : NULL;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fputs("wm-close: cannot open display\n", stderr);
        return 2;
    }
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    int sent = 0;
    /* Lists the direct children of the root window, not their descendants. */
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        /* The attributes come first: map_state is set only when that call succeeds, and windows
           that are not viewable are spared the two further queries to the server. */
        if (!XGetWindowAttributes(d, children[i], &attributes) ||
            attributes.map_state != IsViewable || window_pid(d, children[i], pid_atom) != pid ||
            !title_matches(d, children[i], title))
            continue;
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = children[i];
        e.xclient.message_type = protocols;
        /* Format 32 means that the data is read as longs, the member `l`. */
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)delete_window;
        e.xclient.data.l[1] = CurrentTime;
        /* With an empty event mask the event goes to the client that created the window, whatever
           events it has selected. */
        XSendEvent(d, children[i], False, NoEventMask, &e);
        ++sent;
    }
    if (children) XFree(children);
    /* Closing the display also sends what is still in the output buffer, so the events need no
       flush of their own. */
    XCloseDisplay(d);
    return sent ? 0 : 1;
}
