#pragma once

#include <QByteArrayView>
#include <cerrno>

// Writes all of bytes through write(data, size, offset), which writes what it
// can of size bytes from data, offset bytes into the whole, and returns how
// many it wrote, or -1 with errno set. A short write is carried on and an
// interrupted one made again, so that a refusal always comes from the system
// with its reason. False at the first write that takes nothing.
template <class Write> bool WriteAll(QByteArrayView bytes, Write write) {
    qint64 offset = 0;
    while (offset < bytes.size()) {
        errno = 0;
        const qint64 written = write(bytes.data() + offset, bytes.size() - offset, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        offset += written;
    }
    return true;
}
