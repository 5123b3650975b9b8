#include "SaveFile.h"

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstdio>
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
    return std::string(address);
}

std::string SaveNameFor(std::string_view address, const std::optional<std::tm>& when,
                        bool maybeIncomplete) {
    std::string name = Stem(address);
    if (when) {
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &*when);
        name += stamp;
    }
    if (maybeIncomplete)
        name += "-may-be-incomplete";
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

SaveResult SaveNew(const std::string& folder, const std::string& name, const std::string& bytes) {
    SaveResult result;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string temporary = base + ".sourcecapture-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        result.error = "cannot write in " + folder + ": " + Errno(errno);
        return result;
    }
    auto fail = [&](const std::string& what, int error) {
        unlink(temporary.c_str());
        result.error = what + ": " + Errno(error);
        return result;
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            close(fd);
            return fail("cannot write the source to " + folder, error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0)
        return fail("cannot write the source to " + folder, errno);
    // A free name is taken by creating it (O_EXCL fails on any file there, even one made a
    // moment ago by another program); the whole content then replaces that empty file.
    for (int n = 1; n < 10000; ++n) {
        const std::string path = base + NumberedName(name, n);
        const int placeholder = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (placeholder < 0) {
            if (errno == EEXIST)
                continue;
            return fail("cannot create " + path, errno);
        }
        struct stat st;
        const bool moded = fstat(placeholder, &st) == 0;
        close(placeholder);
        // The temporary file is private (0600); the saved one gets what the umask gives.
        if (moded)
            chmod(temporary.c_str(), st.st_mode & 07777);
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

std::string ReplaceFile(const std::string& path, const std::string& bytes) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return "cannot write " + path + ": " + file.errorString().toStdString();
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit())
        return "cannot write " + path + ": " + file.errorString().toStdString();
    return {};
}

} // namespace sclinux
