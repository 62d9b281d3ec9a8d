/*
 * Maps a photo read-only and lets it be read safely while another program may shorten the file.
 * Each mapping takes a slot in a fixed table that a process-wide SIGBUS handler consults. When a
 * read touches a page past the file's new end, the handler puts zero pages there and flags the
 * slot. changed() reads that flag and compares a fresh fstat with the identity taken at open.
 * release() drops the pages behind a reader as it advances, and the destructor clears the slot
 * before it unmaps.
 */
#include "media/mapped_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm {

namespace {

// The mappings a SIGBUS may come from: a page of one that lies past its file's end. The handler reads this
// table without a lock, so every field is atomic and a slot is filled before it is published by `begin`.
struct GuardedRange {
    // A slot is live only while begin is nonzero; end is page-rounded so that a fault anywhere in
    // the mapping's last page still matches.
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<bool> faulted{false};
    std::atomic<bool> taken{false};
};

// This caps how many files can be mapped at once; guard returns −1 beyond it.
constexpr std::size_t guardSlots = 1024;
std::array<GuardedRange, guardSlots> guarded;
// This default holds only until installHandler reads the real page size.
std::uintptr_t pageSize = 4096;
// The action that was installed before ours, kept so that faults outside our mappings are chained
// to it.
struct sigaction previousBusAction {};

// A SIGBUS in a guarded mapping: the pages from the faulting one to the mapping's end are replaced by zero
// pages (the file has none there any more) and the read goes on; the mapping is marked. Anything else goes
// to the handler that was there before.
void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedRange& range : guarded) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = range.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        // The faulting address is rounded down to its page; for example, with 4096-byte pages
        // 0x7000123 becomes 0x7000000, and that page through `end` is replaced.
        const std::uintptr_t page = address / pageSize * pageSize;
        const long mapped =
            ::syscall(SYS_mmap, page, end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        // If the remap fails, the slot stays unflagged and the fault goes on to the earlier
        // handler.
        if (mapped != long(page))
            break;
        range.faulted.store(true, std::memory_order_release);
        return;
    }
    // The earlier action is called in whichever form it was installed, SA_SIGINFO or plain.
    if ((previousBusAction.sa_flags & SA_SIGINFO) && previousBusAction.sa_sigaction)
        previousBusAction.sa_sigaction(signal, info, context);
    else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN)
        previousBusAction.sa_handler(signal);
    else {
        // Returning re-runs the faulting access, which now ends the process as it would have.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGBUS, &fallback, nullptr);
    }
}

void installHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = &onBusError;
        // SA_ONSTACK runs the handler on the thread's alternate signal stack when one is set.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousBusAction);
    });
}

// Covers [begin, end) with the handler; −1 when every slot is in use.
int guard(const std::uint8_t* begin, std::size_t size) {
    installHandler();
    for (std::size_t slot = 0; slot < guardSlots; ++slot) {
        GuardedRange& range = guarded[slot];
        bool free = false;
        if (!range.taken.compare_exchange_strong(free, true))
            continue;
        const auto start = reinterpret_cast<std::uintptr_t>(begin);
        range.faulted.store(false, std::memory_order_relaxed);
        // `end` is stored before `begin`, which publishes the slot, so the handler never pairs a
        // live begin with a stale end; for example, a 5000-byte mapping with 4096-byte pages ends
        // 8192 bytes past its start.
        range.end.store((start + size + pageSize - 1) / pageSize * pageSize, std::memory_order_release);
        range.begin.store(start, std::memory_order_release);
        return int(slot);
    }
    return -1;
}

void unguard(int slot) {
    GuardedRange& range = guarded[std::size_t(slot)];
    // `begin` is cleared first so that the handler drops the slot at once, and `taken` is freed
    // last so that guard cannot reuse the slot while it is still being cleared.
    range.begin.store(0, std::memory_order_release);
    range.end.store(0, std::memory_order_release);
    range.taken.store(false, std::memory_order_release);
}

Error readError(int error, const std::filesystem::path& path) {
    return {ErrorCode::Io, std::string("cannot read the photo: ") + std::strerror(error), path.string()};
}

} // namespace

Result<MappedFile> MappedFile::open(const std::filesystem::path& path, int descriptor) {
    MappedFile file;
    // A given descriptor is duplicated, so this object owns its own copy and the caller's
    // descriptor stays the caller's to close.
    const int fd = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)
                                   : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        // errno is saved because close could overwrite it.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return std::unexpected(readError(error, path));
    }
    file.fd_ = fd;
    file.size_ = std::size_t(info.st_size);
    file.identity_ = {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    // mmap rejects a zero length, so an empty file is reported here instead; the destructor closes
    // fd_.
    if (file.size_ == 0)
        return fail(ErrorCode::Corrupt, "the file is empty", path.string());
    void* memory = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (memory == MAP_FAILED)
        return std::unexpected(readError(errno, path));
    file.data_ = file.released_ = static_cast<const std::uint8_t*>(memory);
    file.guard_ = guard(file.data_, file.size_);
    // On this early return the destructor still unmaps and closes, because data_ and fd_ are
    // already set.
    if (file.guard_ < 0)
        return fail(ErrorCode::Io, "cannot read the photo: too many photos open at once", path.string());
    ::madvise(memory, file.size_, MADV_SEQUENTIAL);
    return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)), released_(other.released_), identity_(other.identity_),
      guard_(std::exchange(other.guard_, -1)) {}

MappedFile::~MappedFile() {
    // The slot is cleared before munmap, so it never covers addresses a later mapping could reuse.
    if (guard_ >= 0)
        unguard(guard_);
    if (data_)
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<Error> MappedFile::changed(const std::filesystem::path& path) const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return readError(errno, path);
    const bool faulted = guard_ >= 0 && guarded[std::size_t(guard_)].faulted.load(std::memory_order_acquire);
    // A shrunken size counts as truncation even when no fault was hit yet.
    if (faulted || std::size_t(info.st_size) < size_)
        return Error{ErrorCode::Corrupt, "the picture is truncated", path.string()};
    const Identity now{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    if (now != identity_)
        return Error{ErrorCode::Io, "the photo changed while it was read", path.string()};
    return std::nullopt;
}

void MappedFile::release(const std::uint8_t* upTo) const {
    // Nothing is done until the reader is releaseStep bytes past the last release point, unless it
    // reached end() or moved backwards.
    if (upTo >= released_ && upTo - released_ < releaseStep && upTo != end())
        return;
    // Only whole pages below upTo are dropped; for example, with 4096-byte pages and upTo 0x100100
    // bytes in, the first 0x100000 bytes go.
    const std::uintptr_t edge = std::uintptr_t(upTo) / pageSize * pageSize;
    if (edge > std::uintptr_t(data_))
        ::madvise(const_cast<std::uint8_t*>(data_), edge - std::uintptr_t(data_), MADV_DONTNEED);
    released_ = upTo;
}

} // namespace qm
