#include "platform/files/DirectorySearch.h"

#include "platform/files/OutputName.h"
#include "platform/files/PathServices.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's directory entries, read straight into a static buffer so a
// scan allocates nothing. One search runs at a time.
alignas(8) char Entries[32768];
char DirectoryText[PATH_MAX + 1];
NameString Mask;

// A file that is no directory and that this user may not read was most
// likely meant as the file to convert: that is the reason to give.
int WhyNoDirectory(int error) {
    if (error != ENOTDIR) return error;
    size_t n = std::strlen(DirectoryText);
    while (n > 1 && DirectoryText[n - 1] == '/') DirectoryText[--n] = '\0';
    int fd = -1;
    FileIdentity identity;
    int why = OpenFileByPath(std::string_view(DirectoryText, n), false, fd, identity);
    if (why == 0) close(fd);
    return why == EACCES ? EACCES : error;
}

// '*' any run of bytes, '?' any one byte; a mask ending in ".*" also takes
// names with no extension, so "*.*" matches every name as on DOS.
bool Matches(const char* name, const char* mask) {
    const char* starMask = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        if (*mask == '*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == '?' || *mask == *name) {
            ++mask;
            ++name;
        } else if (starMask != nullptr) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == '\0' || std::strcmp(mask, ".*") == 0;
}

// Ends the search with no match; error says why, where it failed.
void EndSearch(SearchRecord& rec, HostError error) {
    if (rec.Descriptor >= 0) close(rec.Descriptor);
    rec.Descriptor = -1;
    rec.BufferUsed = rec.BufferNext = 0;
    rec.Found = false;
    rec.Error = error;
}

// A regular file, or a symlink to one, goes into rec with its size.
bool TakeEntry(SearchRecord& rec, unsigned char type, const char* name) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) return false;
    size_t length = std::strlen(name);
    if (length > NameMax || !Matches(name, Mask.Text)) return false;
    struct stat st;
    int follow = type == DT_REG ? AT_SYMLINK_NOFOLLOW : 0;
    // An entry gone since the listing, or a dangling link, is not a file.
    if (fstatat(rec.Descriptor, name, &st, follow) != 0 || !S_ISREG(st.st_mode)) return false;
    Assign(rec.Name, std::string_view(name, length));
    rec.Size = st.st_size;
    return true;
}

void Advance(SearchRecord& rec) {
    for (;;) {
        if (rec.BufferNext >= rec.BufferUsed) {
            ssize_t n = getdents64(rec.Descriptor, Entries, sizeof Entries);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                EndSearch(rec, errno);
                return;
            }
            if (n == 0) {
                EndSearch(rec, 0);
                return;
            }
            rec.BufferUsed = static_cast<int>(n);
            rec.BufferNext = 0;
        }
        // The records are the kernel's struct dirent64, one after another.
        const char* at = Entries + rec.BufferNext;
        unsigned short length;
        unsigned char type;
        std::memcpy(&length, at + offsetof(struct dirent64, d_reclen), sizeof length);
        std::memcpy(&type, at + offsetof(struct dirent64, d_type), sizeof type);
        rec.BufferNext += length;
        if (TakeEntry(rec, type, at + offsetof(struct dirent64, d_name))) {
            rec.Found = true;
            return;
        }
    }
}

}  // namespace

void FindFirstFile(std::string_view pattern, SearchRecord& rec) {
    EndSearch(rec, 0);
    rec.NoDirectory = false;
    auto [directory, mask] = SplitDirectoryName(pattern);
    if (directory.empty()) directory = ".";
    if (directory.size() > PATH_MAX) {
        SearchPathTooLong(rec);
        return;
    }
    directory.copy(DirectoryText, directory.size());
    DirectoryText[directory.size()] = '\0';
    Assign(Mask, mask);
    // Walked from the start-up directory as every path is, links by the
    // link rule.
    HostDirectory opened{};
    int e = OpenDirectory(directory, opened);
    int fd = opened.Descriptor;
    if (e != 0) {
        bool missing = e == ENOENT || e == ENOTDIR || e == ENAMETOOLONG || e == ELOOP || e == ForeignLink;
        rec.NoDirectory = missing;
        rec.Error = WhyNoDirectory(e);
        return;
    }
    rec.Descriptor = fd;
    if (Mask.Overflow) {
        EndSearch(rec, 0);  // no name matches a mask longer than any name
        return;
    }
    Advance(rec);
}

void FindNextFile(SearchRecord& rec) {
    if (rec.Descriptor < 0) {
        rec.Found = false;
        return;
    }
    Advance(rec);
}

void FindClose(SearchRecord& rec) { EndSearch(rec, 0); }

void SearchPathTooLong(SearchRecord& rec) {
    rec.Found = false;
    rec.NoDirectory = true;
    rec.Error = ENAMETOOLONG;
}
