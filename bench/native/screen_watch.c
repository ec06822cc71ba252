/* Real input and the screen's pixels, for benchmarks that time what a user sees. Input goes in
 * through XTest, so the X server delivers it as it would a keyboard's or a mouse's; the Damage
 * extension says when something drew, and the drawn area is then read (MIT-SHM) and compared
 * with what it held, so that a redraw of the same pixels is not a change. Times are
 * CLOCK_MONOTONIC, as Node's process.hrtime.
 *
 * One command a line on standard input, one JSON line answered on standard output:
 *   settle QUIET MAX       waits until no pixel has changed for QUIET ms (MAX ms at most)
 *                          -> {"settled":BOOL,"changes":FRAMES THAT CHANGED MEANWHILE}
 *   act QUIET MAX STEP...  performs the steps; the one marked "*" starts the clock, after the
 *                          screen has settled from the steps before it (150 ms quiet). Then
 *                          watches until QUIET ms pass without a change after the first one
 *                          (MAX ms at most): a slow redraw may change nothing for seconds
 *                          -> {"t0":NS,"changes":[[MS,PIXELS],...],"settled":BOOL}
 *   watch QUIET MAX        as act with no steps, the clock started now (a program starting)
 *                          -> {"ready":NS} at once, then {"t0":NS,...}
 * Steps: key:KEYSYM (press and release), down:KEYSYM, up:KEYSYM, move:X,Y, press:BUTTON,
 * release:BUTTON, wait:MS. With SCREEN_WATCH_DEBUG set, the bounds of each change go to
 * standard error. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static Display* dpy;
static Window root;
static int width, height, damage_event;
static Damage damage;
static XShmSegmentInfo shm;
static uint32_t* shown; /* the screen as last read */

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void pause_ms(int ms) {
    const struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000};
    nanosleep(&t, NULL);
}

static void fail(const char* what) {
    fprintf(stderr, "screen-watch: %s\n", what);
    exit(1);
}

/* Reads the rectangle from the server and counts the pixels that differ from `shown`. */
static long read_area(int x, int y, int w, int h) {
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > width) w = width - x;
    if (y + h > height) h = height - y;
    if (w <= 0 || h <= 0) return 0;
    XImage* image = XShmCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)),
                                    (unsigned)DefaultDepth(dpy, DefaultScreen(dpy)), ZPixmap,
                                    shm.shmaddr, &shm, (unsigned)w, (unsigned)h);
    if (!image || image->bits_per_pixel != 32) fail("the screen is not 32 bits a pixel");
    if (!XShmGetImage(dpy, root, image, x, y, AllPlanes)) fail("XShmGetImage failed");
    long changed = 0;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int row = 0; row < h; ++row) {
        const uint32_t* got = (const uint32_t*)(image->data + (long)row * image->bytes_per_line);
        uint32_t* had = shown + (long)(y + row) * width + x;
        for (int col = 0; col < w; ++col)
            if ((got[col] & 0xffffff) != (had[col] & 0xffffff)) {
                ++changed;
                if (col < x0) x0 = col;
                if (col > x1) x1 = col;
                if (row < y0) y0 = row;
                if (row > y1) y1 = row;
            }
        memcpy(had, got, (size_t)w * 4);
    }
    if (changed && getenv("SCREEN_WATCH_DEBUG"))
        fprintf(stderr, "  changed %d,%d to %d,%d\n", x + x0, y + y0, x + x1, y + y1);
    image->data = NULL; /* the segment is ours, not the image's */
    XDestroyImage(image);
    return changed;
}

/* Takes the damage reported so far and reads what it covers: the pixels that changed. */
static long take_damage(void) {
    XEvent event;
    int any = 0;
    while (XPending(dpy)) {
        XNextEvent(dpy, &event);
        if (event.type == damage_event + XDamageNotify) any = 1;
    }
    if (!any) return 0;
    XserverRegion parts = XFixesCreateRegion(dpy, NULL, 0);
    XDamageSubtract(dpy, damage, None, parts);
    int n = 0;
    XRectangle* rects = XFixesFetchRegion(dpy, parts, &n);
    long changed = 0;
    for (int i = 0; i < n; ++i)
        changed += read_area(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects) XFree(rects);
    XFixesDestroyRegion(dpy, parts);
    return changed;
}

/* Waits for damage until `deadline`; 1 when some arrived. */
static int wait_damage(int64_t deadline) {
    if (XPending(dpy)) return 1;
    const int64_t left = deadline - now_ns();
    if (left <= 0) return 0;
    struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
    return poll(&p, 1, (int)(left / 1000000 + 1)) > 0;
}

/* Changes from `t0` on, printed as milliseconds and pixel counts, until `quiet` ms pass without
 * one after the first, or `max` ms have passed. */
static void watch(int64_t t0, int quiet, int max) {
    const int64_t end = t0 + (int64_t)max * 1000000;
    int64_t last = t0;
    int seen = 0, settled = 0;
    printf("{\"t0\":%lld,\"changes\":[", (long long)t0);
    for (;;) {
        int64_t until = seen ? last + (int64_t)quiet * 1000000 : end;
        if (until > end) until = end;
        if (!wait_damage(until)) {
            settled = until < end;
            break;
        }
        const int64_t when = now_ns();
        const long changed = take_damage();
        if (!changed) continue;
        printf("%s[%.3f,%ld]", seen ? "," : "", (double)(when - t0) / 1e6, changed);
        seen = 1;
        last = when;
    }
    printf("],\"settled\":%s}\n", settled ? "true" : "false");
    fflush(stdout);
}

/* Waits until no pixel has changed for `quiet` ms (`max` ms at most); 1 when it came to rest.
 * `changes` counts the frames that changed meanwhile. */
static int settle(int quiet, int max, int* changes) {
    const int64_t end = now_ns() + (int64_t)max * 1000000;
    int64_t last = now_ns();
    for (;;) {
        int64_t until = last + (int64_t)quiet * 1000000;
        if (until > end) return 0;
        if (!wait_damage(until)) return 1;
        const int64_t when = now_ns();
        if (take_damage()) last = when, ++*changes;
    }
}

static KeyCode keycode(const char* name) {
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (!code) fail("unknown key");
    return code;
}

static void step(const char* s) {
    int x, y;
    if (!strncmp(s, "key:", 4)) {
        const KeyCode code = keycode(s + 4);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XFlush(dpy);
        pause_ms(20);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    } else if (!strncmp(s, "down:", 5)) {
        XTestFakeKeyEvent(dpy, keycode(s + 5), True, CurrentTime);
    } else if (!strncmp(s, "up:", 3)) {
        XTestFakeKeyEvent(dpy, keycode(s + 3), False, CurrentTime);
    } else if (sscanf(s, "move:%d,%d", &x, &y) == 2) {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
    } else if (!strncmp(s, "press:", 6)) {
        XTestFakeButtonEvent(dpy, (unsigned)atoi(s + 6), True, CurrentTime);
    } else if (!strncmp(s, "release:", 8)) {
        XTestFakeButtonEvent(dpy, (unsigned)atoi(s + 8), False, CurrentTime);
    } else if (!strncmp(s, "wait:", 5)) {
        XFlush(dpy);
        pause_ms(atoi(s + 5));
    } else {
        fail("unknown step");
    }
    XFlush(dpy);
}

int main(void) {
    dpy = XOpenDisplay(NULL);
    if (!dpy) fail("no display");
    int base, error, major, minor;
    Bool pixmaps;
    if (!XDamageQueryExtension(dpy, &damage_event, &error) ||
        !XFixesQueryExtension(dpy, &base, &error) ||
        !XShmQueryVersion(dpy, &major, &minor, &pixmaps) ||
        !XTestQueryExtension(dpy, &base, &error, &major, &minor))
        fail("the X server lacks DAMAGE, XFIXES, MIT-SHM or XTEST");
    XFixesQueryVersion(dpy, &major, &minor);
    root = DefaultRootWindow(dpy);
    width = DisplayWidth(dpy, DefaultScreen(dpy));
    height = DisplayHeight(dpy, DefaultScreen(dpy));
    shm.shmid = shmget(IPC_PRIVATE, (size_t)width * height * 4, IPC_CREAT | 0600);
    if (shm.shmid < 0) fail("shmget failed");
    shm.shmaddr = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    if (!XShmAttach(dpy, &shm)) fail("XShmAttach failed");
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, NULL); /* gone with the last detach, even after a crash */
    shown = calloc((size_t)width * height, 4);
    damage = XDamageCreate(dpy, root, XDamageReportNonEmpty);
    read_area(0, 0, width, height);

    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        char* save = NULL;
        const char* verb = strtok_r(line, " \n", &save);
        if (!verb) continue;
        const char* a = strtok_r(NULL, " \n", &save);
        const char* b = strtok_r(NULL, " \n", &save);
        const int quiet = a ? atoi(a) : 0, max = b ? atoi(b) : 0;
        if (!strcmp(verb, "settle")) {
            int changes = 0;
            const int settled = settle(quiet, max, &changes);
            printf("{\"settled\":%s,\"changes\":%d}\n", settled ? "true" : "false", changes);
            fflush(stdout);
        } else if (!strcmp(verb, "watch")) {
            take_damage();
            const int64_t t0 = now_ns();
            printf("{\"ready\":%lld}\n", (long long)t0);
            fflush(stdout);
            watch(t0, quiet, max);
        } else if (!strcmp(verb, "act")) {
            int64_t t0 = 0;
            for (const char* s; (s = strtok_r(NULL, " \n", &save));) {
                if (*s == '*') {
                    XSync(dpy, False);
                    int changes = 0;
                    settle(150, 3000, &changes);
                    t0 = now_ns();
                    ++s;
                }
                step(s);
            }
            if (!t0) t0 = now_ns();
            watch(t0, quiet, max);
        } else {
            fail("unknown command");
        }
    }
    return 0;
}
