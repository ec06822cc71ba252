// Faults no real disk produces on demand, for qlr-host under LD_PRELOAD. QLR_FAULT names one;
// it strikes only the temporary file of a write (a name ending in "-saving"), or for
// fsync-folder a folder, so that everything else the program does works as usual.
//   write-zero     every write accepts no bytes
//   write-short    every write accepts at most 7 bytes
//   write-eintr    every other write is interrupted by a signal before it starts
//   write-eio      every write fails with EIO
//   fsync-eio      fsync and fdatasync fail with EIO
//   fsync-folder   fsync of a folder fails with EIO
// With QLR_FAULT_LOG set, each fault that strikes adds one byte to that file, so that a test can
// tell that it struck.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fault_is(const char* name) {
    const char* fault = getenv("QLR_FAULT");
    return fault && strcmp(fault, name) == 0;
}

static ssize_t (*real_write)(int, const void*, size_t);

static void struck(void) {
    const char* log = getenv("QLR_FAULT_LOG");
    if (!log) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (real_write(fd, "x", 1) != 1) {
    }
    close(fd);
}

static int is_temporary_file(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 7) return 0;
    path[n] = '\0';
    return strcmp(path + n - 7, "-saving") == 0;
}

static int is_folder(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    static int interrupt;
    if (!real_write) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (getenv("QLR_FAULT") && is_temporary_file(fd)) {
        if (fault_is("write-zero")) {
            struck();
            return 0;
        }
        if (fault_is("write-short") && count > 7) {
            struck();
            count = 7;
        }
        if (fault_is("write-eintr") && (interrupt = !interrupt)) {
            struck();
            errno = EINTR;
            return -1;
        }
        if (fault_is("write-eio")) {
            struck();
            errno = EIO;
            return -1;
        }
    }
    return real_write(fd, buffer, count);
}

static int failed_flush(int fd) {
    return (fault_is("fsync-eio") && is_temporary_file(fd)) ||
           (fault_is("fsync-folder") && is_folder(fd));
}

int fsync(int fd) {
    static int (*real_fsync)(int);
    if (!real_fsync) real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (failed_flush(fd)) {
        struck();
        errno = EIO;
        return -1;
    }
    return real_fsync(fd);
}

int fdatasync(int fd) {
    static int (*real_fdatasync)(int);
    if (!real_fdatasync) real_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    if (failed_flush(fd)) {
        struck();
        errno = EIO;
        return -1;
    }
    return real_fdatasync(fd);
}
