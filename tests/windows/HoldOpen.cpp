// Another program holding a file open: opens FILE as HOW says, writes the
// file READY beside it once it holds it, and keeps it until its standard
// input ends. HOW: "write" (the default), an editor's open for writing
// that shares only reading; "read", a viewer's or an indexer's, reading
// and sharing everything; "keep", reading and sharing all but deletion.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 4) return 2;
    const wchar_t* how = argc == 4 ? argv[3] : L"write";
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    if (std::wcscmp(how, L"read") == 0) {
        access = GENERIC_READ;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    } else if (std::wcscmp(how, L"keep") == 0) {
        access = GENERIC_READ;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    } else if (std::wcscmp(how, L"write") != 0) {
        return 2;
    }
    HANDLE held = CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 3;
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 4;
    CloseHandle(ready);
    char got;
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &got, 1, &n, nullptr) && n > 0) {
    }
    CloseHandle(held);
    return 0;
}
