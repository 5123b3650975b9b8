#include "SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sclinux {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

bool Safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

bool Trimmed(char c) {
    return c == '_' || c == '.' || c == '-';
}

std::string Stem(std::string_view address) {
    if (StartsWith(address, "view-source:"))
        address.remove_prefix(std::strlen("view-source:"));
    if (std::size_t scheme = address.find("://"); scheme != std::string_view::npos)
        address.remove_prefix(scheme + 3);
    if (std::size_t fragment = address.find('#'); fragment != std::string_view::npos)
        address = address.substr(0, fragment);
    // Every run of anything else ('/', ':', '?', '%', bytes of non-ASCII text, controls) is
    // one '_'; ".." cannot survive as a name of its own, as the stem gets an extension.
    std::string stem;
    for (char c : address)
        if (Safe(c))
            stem += c;
        else if (stem.empty() || stem.back() != '_')
            stem += '_';
    for (std::string_view html : {".html", ".htm"})
        if (EndsWithNoCase(stem, html)) {
            stem.resize(stem.size() - html.size());
            break;
        }
    if (stem.size() > kSaveNameStemLimit)
        stem.resize(kSaveNameStemLimit);
    std::size_t first = 0;
    while (first < stem.size() && Trimmed(stem[first]))
        ++first;
    std::size_t last = stem.size();
    while (last > first && Trimmed(stem[last - 1]))
        --last;
    stem = stem.substr(first, last - first);
    return stem.empty() ? std::string("page") : stem;
}

std::string Errno(int error) {
    return std::strerror(error);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string PageAddressFromTitle(std::string_view title) {
    if (StartsWith(title, "view-source:"))
        title.remove_prefix(std::strlen("view-source:"));
    std::string_view address = title.substr(0, title.find_first_of(" \t"));
    if (address.empty() || address.find('/') == std::string_view::npos)
        return {};
    // Chromium's titles leave out the scheme when it is http; the address names it always.
    if (address.find("://") == std::string_view::npos)
        return "http://" + std::string(address);
    return std::string(address);
}

std::string SaveNameFor(std::string_view address, const std::optional<std::tm>& when,
                        bool maybeIncomplete, bool maybeAltered) {
    std::string name = Stem(address);
    if (when) {
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &*when);
        name += stamp;
    }
    if (maybeIncomplete)
        name += "-may-be-incomplete";
    if (maybeAltered)
        name += "-may-be-altered";
    return name + ".html";
}

std::string NumberedName(const std::string& name, int n) {
    if (n <= 1)
        return name;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

std::string UnusedPath(const std::string& folder, const std::string& name) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (int n = 1;; ++n)
        if (!Exists(base + NumberedName(name, n)) || n >= 10000)
            return base + NumberedName(name, n);
}

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes `bytes` whole to a new private file in `folder` and syncs it to disk; its path, or
// empty with `error` set (and nothing left behind). Every write is checked: a full disk or a
// size limit can end one part-way.
std::string WriteTemporary(const std::string& folder, const std::string& bytes,
                           std::string& error) {
    std::string temporary =
        (folder.back() == '/' ? folder : folder + "/") + ".sourcecapture-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write in " + folder + ": " + Errno(errno);
        return {};
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write in " + folder + ": " + Errno(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(temporary.c_str());
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    if (close(fd) != 0 || !synced) {
        error = "cannot write in " + folder + ": " + Errno(synced ? errno : syncError);
        unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

SaveResult SaveNew(const std::string& folder, const std::string& name, const std::string& bytes) {
    SaveResult result;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::string temporary =
        WriteTemporary(folder.empty() ? "." : folder, bytes, result.error);
    if (temporary.empty())
        return result;
    auto fail = [&](const std::string& what, int error) {
        unlink(temporary.c_str());
        result.error = what + ": " + Errno(error);
        return result;
    };
    // A free name is taken by creating it (O_EXCL fails on any file there, even one made a
    // moment ago by another program); the whole content then replaces that empty file.
    for (int n = 1; n < 10000; ++n) {
        const std::string path = base + NumberedName(name, n);
        const int placeholder = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (placeholder < 0) {
            if (errno == EEXIST)
                continue;
            return fail("cannot create " + path, errno);
        }
        close(placeholder);
        // The temporary file is private; the saved one gets what the umask gives.
        chmod(temporary.c_str(), NewFileMode());
        if (rename(temporary.c_str(), path.c_str()) != 0) {
            const int error = errno;
            unlink(path.c_str());
            return fail("cannot save " + path, error);
        }
        result.path = path;
        return result;
    }
    return fail("no free name for " + name + " in " + folder, EEXIST);
}

std::string ReplaceFile(const std::string& chosen, const std::string& bytes) {
    // A link chosen in the dialog stays a link: the file it names gets the content.
    std::string path = chosen;
    if (char* real = realpath(chosen.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    struct stat st;
    const bool existed = stat(path.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        return "cannot write " + chosen + ": it is not a regular file";
    std::string error;
    const std::string temporary = WriteTemporary(FolderOf(path), bytes, error);
    if (temporary.empty())
        return "cannot write " + chosen + " (" + error + ")";
    // The file keeps its permissions; a new one gets what the umask gives.
    chmod(temporary.c_str(), existed ? (st.st_mode & 07777) : NewFileMode());
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int e = errno;
        unlink(temporary.c_str());
        return "cannot write " + chosen + ": " + Errno(e);
    }
    return {};
}

} // namespace sclinux
