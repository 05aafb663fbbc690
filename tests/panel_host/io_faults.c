/* A library preloaded into the native bench (LD_PRELOAD) that makes one kind of file call fail, as
 * a full disk, a quota or a failing device makes it fail, for files whose name ends in a given
 * text:  IO_FAULT=CALL:END  with CALL one of open, write, fsync, close, rename (the file moved)
 * and, for write, fsync and close, the file's name read back from /proc/self/fd. Every other call
 * goes through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int fault_on(const char *call, const char *path) {
    const char *fault = getenv("IO_FAULT");
    if (fault == NULL || path == NULL) return 0;
    const size_t call_length = strlen(call);
    if (strncmp(fault, call, call_length) != 0 || fault[call_length] != ':') return 0;
    const char *end = fault + call_length + 1;
    const size_t path_length = strlen(path), end_length = strlen(end);
    return path_length >= end_length && strcmp(path + path_length - end_length, end) == 0;
}

static int fault_on_fd(const char *call, int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return 0;
    path[length] = '\0';
    return fault_on(call, path);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int open(const char *path, int flags, ...) {
    va_list more;
    va_start(more, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(more, mode_t) : 0;
    va_end(more);
    if (fault_on("open", path)) {
        errno = EIO;
        return -1;
    }
    return NEXT(open)(path, flags, mode);
}

ssize_t write(int fd, const void *data, size_t size) {
    if (fault_on_fd("write", fd)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(write)(fd, data, size);
}

int fsync(int fd) {
    if (fault_on_fd("fsync", fd)) {
        errno = EIO;
        return -1;
    }
    return NEXT(fsync)(fd);
}

int close(int fd) {
    const int fails = fault_on_fd("close", fd);
    const int closed = NEXT(close)(fd);
    if (!fails) return closed;
    errno = EDQUOT;  /* as NFS reports a quota met at the close */
    return -1;
}

int rename(const char *from, const char *to) {
    if (fault_on("rename", from)) {
        errno = EXDEV;
        return -1;
    }
    return NEXT(rename)(from, to);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags) {
    if (fault_on("rename", from)) {
        errno = EXDEV;
        return -1;
    }
    return NEXT(renameat2)(from_dir, from, to_dir, to, flags);
}
