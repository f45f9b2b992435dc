// The share lock of the keyed file store: OS byte locks in a lock file beside the
// collection, which decide who may open a file for what (the layout is in KeyedFile.h).
#include "KeyedFileImpl.h"

#include "Errors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace KeyedStore {

bool ShareLock::attach(const QString &filePath, bool mayCreate)
{
    release();
    path_ = QFile::encodeName(filePath + QStringLiteral("-lock"));
    created_ = false;
    fd_ = ::open(path_.constData(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0 && mayCreate) {
        fd_ = ::open(path_.constData(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
        created_ = fd_ >= 0;
        if (fd_ < 0)
            fd_ = ::open(path_.constData(), O_RDWR | O_CLOEXEC);
    }
    if (fd_ < 0)
        fd_ = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

void ShareLock::releaseAndRemove()
{
    const bool remove = created_ && fd_ >= 0;
    release();
    if (remove)
        ::unlink(path_.constData());
}

bool ShareLock::takeSole()
{
    if (!lockMutex()) {
        release();
        Errors::set(Errors::FileLocked);
        return false;
    }
    const bool busy = heldByOthers(OpenByte);
    const bool ok = !busy && share(OpenByte) && share(DenyWriteByte) && share(DenyReadByte);
    unlockMutex();
    if (!ok) {
        release();
        Errors::set(Errors::FileLocked);
    }
    return ok;
}

void ShareLock::release()
{
    if (fd_ >= 0)
        ::close(fd_); // drops every lock of this descriptor
    fd_ = -1;
}

bool ShareLock::lockMutex() { return setLock(MutexByte, F_WRLCK, true); }

void ShareLock::unlockMutex() { setLock(MutexByte, F_UNLCK, false); }

namespace {

// A lock of `type` on one byte of the lock file.
struct flock byteLock(LockByte byte, short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fl;
}

} // namespace

bool ShareLock::heldByOthers(LockByte byte) const
{
    if (fd_ < 0)
        return false;
    struct flock fl = byteLock(byte, F_WRLCK);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

bool ShareLock::share(LockByte byte) { return setLock(byte, F_RDLCK, false); }

bool ShareLock::setLock(LockByte byte, short type, bool wait)
{
    if (fd_ < 0)
        return false;
    struct flock fl = byteLock(byte, type);
    int rc;
    do {
        rc = ::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace KeyedStore

using namespace KeyedStore;

// Takes the OS share locks for `openMode`; false and error 32 when refused.
bool KeyedFile::Impl::takeShareLocks(int openMode, bool mayCreateLock)
{
    const int access = openMode & 0x0F;
    const int sharing = openMode & 0xF0;
    const bool wantsWrite = access == 1 || access == 2;
    const bool wantsRead = access == 0 || access == 2;
    const bool denyWrite = sharing == 0x10 || sharing == 0x20;
    const bool denyRead = sharing == 0x10 || sharing == 0x30;
    if (!lock.attach(name, mayCreateLock)) {
        // Without a lock file (a read-only folder) a reader goes on unguarded; nobody
        // can write there anyway.
        if (wantsWrite) {
            Errors::set(Errors::AccessDenied);
            return false;
        }
        soleWriter = false;
        return true;
    }
    if (!lock.lockMutex()) {
        lock.release();
        Errors::set(Errors::FileLocked);
        return false;
    }
    bool refused = (wantsWrite && lock.heldByOthers(DenyWriteByte)) || (wantsRead && lock.heldByOthers(DenyReadByte));
    soleWriter = !refused && denyWrite && !lock.heldByOthers(WriteByte);
    bool ok = !refused && lock.share(OpenByte);
    if (ok && wantsWrite)
        ok = lock.share(WriteByte);
    if (ok && denyWrite)
        ok = lock.share(DenyWriteByte);
    if (ok && denyRead)
        ok = lock.share(DenyReadByte);
    lock.unlockMutex();
    if (!ok) {
        lock.release();
        Errors::set(Errors::FileLocked);
        return false;
    }
    return true;
}

// Exclusive use of a closed file (create, rebuild): nobody else may have it open.
bool KeyedFile::Impl::takeExclusive()
{
    if (!lock.attach(name, true)) {
        Errors::set(Errors::AccessDenied);
        return false;
    }
    return lock.takeSole();
}
