/*
 * Hands out a batch's files one at a time: the command-line names first, then the entries of a
 * list file, walking each named folder depth first. State holds the cursor: nextNamed drains the
 * names and then reads the list in chunks at its own offset, nextOfAll turns a named folder into a
 * stack of Folder frames that stepWalk advances and pops, and next keeps every count-th result for
 * this shard. Standard input is spooled to a temporary file first, so restarted can share the
 * descriptor and count can read the list again from offset zero without moving the live cursor.
 */
#include "pipeline/stamp_input_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Longer than any path the system can open: a list whose entry runs past this is not a list of paths.
constexpr std::size_t kLongestEntry = 1 << 20;
constexpr std::size_t kReadSize = 1 << 16;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Maps errno onto the codes callers tell apart: missing paths become NotFound, denied access
// PermissionDenied, anything else Io, with strerror's text in the message.
Error systemError(int error, const std::string& what, const fs::path& path) {
    ErrorCode code = ErrorCode::Io;
    if (error == ENOENT || error == ENOTDIR)
        code = ErrorCode::NotFound;
    else if (error == EACCES || error == EPERM)
        code = ErrorCode::PermissionDenied;
    return {code, what + ": " + std::strerror(error), path.string()};
}

// Standard input, read to its end into an unnamed temporary file.
Result<int> spoolStandardInput() {
    std::FILE* spool = std::tmpfile();
    if (!spool)
        return std::unexpected(systemError(errno, "cannot keep the list from standard input", "-"));
    // The stream only provides an unnamed file: its descriptor is duplicated so the FILE can be
    // closed while the file lives on through fd.
    const int fd = ::dup(::fileno(spool));
    std::fclose(spool);
    if (fd < 0)
        return std::unexpected(systemError(errno, "cannot keep the list from standard input", "-"));
    char buffer[kReadSize];
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(systemError(error, "cannot read the list from standard input", "-"));
        }
        // At the end fd's own offset sits at the file's end; it is not rewound because readers use
        // pread with their own offsets.
        if (got == 0)
            return fd;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(fd, buffer + written, std::size_t(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                const int error = errno;
                ::close(fd);
                return std::unexpected(systemError(error, "cannot keep the list from standard input", "-"));
            }
            written += put;
        }
    }
}

// The visible entries of a folder, in byte order of their names.
Result<std::vector<std::string>> visibleEntries(const fs::path& folder) {
    DIR* stream = ::opendir(folder.c_str());
    if (!stream)
        return std::unexpected(systemError(errno, "cannot read the folder", folder));
    std::vector<std::string> names;
    // readdir returns null both at the end and on error, so errno is cleared before each call and
    // read after the loop to tell them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        return std::unexpected(systemError(error, "cannot read the folder", folder));
    // Sorted by byte value, so the walk order, and with it which shard gets which file, does not
    // depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

std::string realPath(const fs::path& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// An absolute name keeps only its file name; a relative one keeps its normalised path unless it
// climbs out with "..", e.g. "a/./b.jpg" gives "a/b.jpg" and "../b.jpg" gives "b.jpg".
fs::path relativeOfNamed(const fs::path& named) {
    if (named.is_absolute())
        return named.filename();
    const fs::path normal = named.lexically_normal();
    if (normal.empty() || *normal.begin() == ".." || !normal.has_filename())
        return named.filename();
    return normal;
}

struct Folder {
    fs::path path;
    fs::path relative;
    std::string canonical;
    std::vector<std::string> names;
    std::size_t next = 0;
};

} // namespace

struct StampInputList::State {
    Sources sources;
    std::vector<std::string> excluded;
    std::shared_ptr<Descriptor> list;

    std::size_t nextName = 0;
    // listOffset is where the next pread starts; buffer holds unread bytes from bufferStart;
    // listRead means a pread hit end of file, listDone that the last entry was handed out.
    off_t listOffset = 0;
    std::string buffer;
    std::size_t bufferStart = 0;
    bool listRead = false;
    bool listDone = false;

    std::vector<Folder> folders;
    std::string walkRoot;
    std::int64_t position = 0;

    bool isExcluded(const std::string& canonical) const {
        return std::find(excluded.begin(), excluded.end(), canonical) != excluded.end();
    }

    // The next entry of the list file, or nothing at its end.
    Result<std::optional<std::string>> nextListEntry() {
        while (list && !listDone) {
            // An entry is complete only once its separator is buffered; consecutive separators
            // give empty entries, which are skipped.
            const auto end = buffer.find(sources.separator, bufferStart);
            if (end != std::string::npos) {
                std::string entry = buffer.substr(bufferStart, end - bufferStart);
                bufferStart = end + 1;
                if (entry.empty())
                    continue;
                return entry;
            }
            // At end of file the remainder is the last entry even without a trailing separator, so
            // "a\nb" yields "a" then "b".
            if (listRead) {
                std::string entry = buffer.substr(bufferStart);
                buffer.clear();
                bufferStart = 0;
                listDone = true;
                if (entry.empty())
                    return std::nullopt;
                return entry;
            }
            buffer.erase(0, bufferStart);
            bufferStart = 0;
            // Reached only when no separator was found, so the buffer is one unfinished entry;
            // past 1 MiB it is refused rather than grown without bound.
            if (buffer.size() > kLongestEntry)
                return fail(ErrorCode::Corrupt, "an entry of the list is longer than any path",
                            sources.listFile->string());
            const std::size_t had = buffer.size();
            buffer.resize(had + kReadSize);
            // pread leaves the shared descriptor's offset alone, so lists made by restarted read
            // the same file independently.
            const ssize_t got = ::pread(list->get(), buffer.data() + had, kReadSize, listOffset);
            if (got < 0 && errno == EINTR) {
                buffer.resize(had);
                continue;
            }
            if (got < 0) {
                const int error = errno;
                buffer.resize(had);
                return std::unexpected(systemError(error, "cannot read the list", *sources.listFile));
            }
            buffer.resize(had + std::size_t(got));
            listOffset += got;
            listRead = got == 0;
        }
        return std::nullopt;
    }

    Result<std::optional<fs::path>> nextNamed() {
        if (nextName < sources.names.size())
            return sources.names[nextName++];
        auto entry = nextListEntry();
        if (!entry)
            return std::unexpected(entry.error());
        if (!*entry)
            return std::nullopt;
        return fs::path(**entry);
    }

    // Starts walking a named folder; an input carrying the reason when it cannot be walked.
    std::optional<StampInput> startWalk(const fs::path& folder) {
        const std::string canonical = realPath(folder);
        // A folder that cannot be resolved, is excluded or cannot be listed becomes one input
        // carrying the reason, so the caller reports it instead of the whole batch failing.
        if (canonical.empty())
            return StampInput{folder, folder.filename(), false,
                              systemError(errno, "cannot read the folder", folder).message};
        if (isExcluded(canonical))
            return StampInput{folder, folder.filename(), false,
                              "the folder stamped files are saved into is not stamped itself"};
        auto names = visibleEntries(folder);
        if (!names)
            return StampInput{folder, folder.filename(), false, names.error().message};
        // The trailing "/" keeps the prefix test from matching a sibling: with root "/p/a" a link
        // into "/p/ab" is not admitted.
        walkRoot = canonical == "/" ? "/" : canonical + "/";
        folders.push_back({folder, fs::path(), canonical, std::move(*names)});
        return std::nullopt;
    }

    // One step of the walk: a file, a folder that cannot be read, or nothing for an entry passed over.
    std::optional<StampInput> stepWalk() {
        Folder& top = folders.back();
        if (top.next >= top.names.size()) {
            folders.pop_back();
            return std::nullopt;
        }
        const std::string& name = top.names[top.next++];
        fs::path path = top.path / name;
        fs::path relative = top.relative / name;
        // Joined rather than resolved: folders are entered only as real entries, never through
        // links, so the parent's canonical path plus the name is already canonical.
        std::string canonical = top.canonical == "/" ? "/" + name : top.canonical + "/" + name;
        struct stat info {};
        // lstat sees a link as a link; an entry that vanished or cannot be examined is passed
        // over.
        if (::lstat(path.c_str(), &info) != 0)
            return std::nullopt;
        if (S_ISREG(info.st_mode))
            return StampInput{std::move(path), std::move(relative), true};
        if (S_ISDIR(info.st_mode)) {
            if (isExcluded(canonical))
                return std::nullopt;
            auto names = visibleEntries(path);
            // An unreadable subfolder becomes an input with its reason, and the walk continues
            // with its siblings.
            if (!names)
                return StampInput{path, relative, true, names.error().message};
            folders.push_back(
                {std::move(path), std::move(relative), std::move(canonical), std::move(*names)});
            return std::nullopt;
        }
        if (S_ISLNK(info.st_mode)) {
            // Followed only to a file inside the named folder: a link out of it, or to a folder (which could
            // lead round in a circle), is passed over.
            const std::string target = realPath(path);
            struct stat targetInfo {};
            if (!target.empty() && target.starts_with(walkRoot) && ::stat(target.c_str(), &targetInfo) == 0 &&
                S_ISREG(targetInfo.st_mode))
                return StampInput{std::move(path), std::move(relative), true};
        }
        return std::nullopt;
    }

    Result<std::optional<StampInput>> nextOfAll() {
        while (true) {
            if (!folders.empty()) {
                if (auto input = stepWalk())
                    return input;
                continue;
            }
            auto named = nextNamed();
            if (!named)
                return std::unexpected(named.error());
            if (!*named)
                return std::nullopt;
            const fs::path& path = **named;
            std::error_code error;
            // An error here counts as not a folder, so a missing name is handed out as a file for
            // the caller to refuse.
            if (fs::is_directory(path, error)) {
                if (auto refused = startWalk(path))
                    return refused;
                continue;
            }
            return StampInput{path, relativeOfNamed(path), false};
        }
    }
};

StampInputList::StampInputList(std::unique_ptr<State> state) : state_(std::move(state)) {}
StampInputList::StampInputList(StampInputList&&) noexcept = default;
StampInputList& StampInputList::operator=(StampInputList&&) noexcept = default;
StampInputList::~StampInputList() = default;

Result<StampInputList> StampInputList::open(Sources sources) {
    auto state = std::make_unique<State>();
    if (sources.shard.count < 1 || sources.shard.index < 0 || sources.shard.index >= sources.shard.count)
        return fail(ErrorCode::InvalidArgument, "a shard is INDEX/COUNT with 0 <= INDEX < COUNT");
    if (sources.listFile) {
        int fd = -1;
        if (*sources.listFile == "-") {
            auto spooled = spoolStandardInput();
            if (!spooled)
                return std::unexpected(spooled.error());
            fd = *spooled;
        } else {
            fd = ::open(sources.listFile->c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return std::unexpected(systemError(errno, "cannot open the list", *sources.listFile));
        }
        state->list = std::make_shared<Descriptor>(fd);
    }
    for (const fs::path& folder : sources.excluded) {
        std::error_code error;
        // weakly_canonical also resolves folders that do not exist yet; on error it yields an
        // empty string, which matches no canonical path the walk compares.
        state->excluded.push_back(fs::weakly_canonical(folder, error).string());
    }
    state->sources = std::move(sources);
    return StampInputList(std::move(state));
}

StampInputList StampInputList::restarted() const {
    auto state = std::make_unique<State>();
    // Only the configuration and descriptor carry over; every cursor starts fresh, so the list is
    // reread from offset zero.
    state->sources = state_->sources;
    state->excluded = state_->excluded;
    state->list = state_->list;
    return StampInputList(std::move(state));
}

Result<std::optional<StampInput>> StampInputList::next() {
    State& state = *state_;
    while (true) {
        auto input = state.nextOfAll();
        if (!input || !*input)
            return input;
        // Counted over every input, refused folders included: with count 3 and index 1 this
        // process gets the 2nd, 5th, 8th and so on.
        const std::int64_t position = state.position++;
        if (position % state.sources.shard.count == state.sources.shard.index)
            return input;
    }
}

Result<std::int64_t> StampInputList::count() const {
    // Counts on a fresh copy, leaving this list's own position untouched; refused folders in this
    // shard are counted too.
    StampInputList list = restarted();
    std::int64_t files = 0;
    while (true) {
        auto input = list.next();
        if (!input)
            return std::unexpected(input.error());
        if (!*input)
            return files;
        ++files;
    }
}

} // namespace qm
