// The program's handlers of interruptions and of input faults, all of
// them. Windows has no signals: Ctrl-C, Ctrl-Break and the closing of the
// console (or a logoff, a shutdown) reach a console control handler, which
// the system runs on a thread of its own; a page of a mapped file that
// cannot be read raises EXCEPTION_IN_PAGE_ERROR on the thread that touched
// it, which a vectored exception handler sees first.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "interruption_owner.h"
#include "platform/interruption.h"
#include "platform/shared/input_mappings.h"
#include "platform/shared/temporary_registry.h"
#include "wide_text.h"

namespace platform::windows {

namespace {

// --- Interruptions -----------------------------------------------------------

// "PROGRAM: " for the message of an interruption, from the program's own
// file name (its stem), taken when the handler is installed: the handler
// allocates nothing.
char programPrefix[128] = "";
std::size_t programPrefixLength = 0;

void takeProgramPrefix() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const wchar_t* stem = path;
    for (DWORD i = 0; i < length; ++i)
        if (path[i] == L'\\' || path[i] == L'/') stem = path + i + 1;
    std::size_t stemLength = static_cast<std::size_t>(path + length - stem);
    if (stemLength > 4 && lstrcmpiW(stem + stemLength - 4, L".exe") == 0) stemLength -= 4;
    const std::size_t written = narrowInto(stem, stemLength, programPrefix, sizeof programPrefix - 2);
    programPrefix[written] = ':';
    programPrefix[written + 1] = ' ';
    programPrefixLength = written + 2;
}

const char* interruptionOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: return "interrupted (Ctrl-C)\n";
    case CTRL_BREAK_EVENT: return "interrupted (Ctrl-Break)\n";
    case CTRL_CLOSE_EVENT: return "interrupted: the console was closed\n";
    case CTRL_LOGOFF_EVENT: return "interrupted: the user logs off\n";
    case CTRL_SHUTDOWN_EVENT: return "interrupted: the system shuts down\n";
    default: return nullptr;
    }
}

std::atomic<bool> interruptionsHeld{false};  // an InterruptionsHeld lives

// The message, then the temporary files go; the process then ends with
// the status the system's own handler gives it, STATUS_CONTROL_C_EXIT, at
// once (no other thread goes on writing meanwhile, no exit handler runs).
// A process started with Ctrl-C ignored is never called for it, so that
// stays ignored.
BOOL WINAPI onConsoleControl(DWORD event) {
    const char* const what = interruptionOf(event);
    if (what == nullptr) return FALSE;
    // Steps that must all be done are under way: they end first.
    while (interruptionsHeld.load()) Sleep(1);
    platform::writeStandardErrorNow(programPrefix, programPrefixLength);
    platform::writeStandardErrorNow(what, std::strlen(what));
    shared::removeKnownTemporaries(true);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

// --- Faults of mapped inputs -----------------------------------------------

// A page of a view that cannot be read raises an in-page error. Wine,
// where a file under a view can still be shortened from outside, raises an
// access violation on reading instead. Either is the fault of a mapped
// input only for a read of an address inside a live input mapping (the
// exception's parameters: read or write, and the address), which no bug
// can make fault otherwise; a write there, and every other exception, go
// on to the handlers after this one.
LONG CALLBACK onException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
    if (record == nullptr || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    const bool pageUnreadable =
        record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
    const bool read = record->ExceptionInformation[0] == 0;
    if (pageUnreadable && read &&
        shared::inLiveInputMapping(reinterpret_cast<const void*>(record->ExceptionInformation[1]), 1))
        shared::stopOnUnreadableInput();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool inputFaultsHandled() {
    static const bool installed = AddVectoredExceptionHandler(1, onException) != nullptr;
    return installed;
}

// The bytes are copied aside, the view let go, and fresh memory taken at
// the very address and given the bytes back, read-only. Between the two
// no other allocation may take the address: restool replaces a file only
// once its workers are done. Should it happen anyway, the input is gone,
// and the run stops as for an input that cannot be read.
void detachInputMappingsOf(FileIdentity file) {
    shared::detachInputMappingsOf(file, [](void* view, std::size_t size) {
        void* const copy = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (copy == nullptr) return false;  // the move that follows fails, and says why
        std::memcpy(copy, view, size);
        UnmapViewOfFile(view);
        if (VirtualAlloc(view, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) != view) shared::stopOnUnreadableInput();
        std::memcpy(view, copy, size);
        DWORD previous = 0;
        VirtualProtect(view, size, PAGE_READONLY, &previous);
        VirtualFree(copy, 0, MEM_RELEASE);
        return true;
    });
}

}  // namespace platform::windows

namespace platform {

// Installed by startProgram, first in each program, so that an
// interruption at any moment ends the run as one (wine's own handler would
// end it with status 0).
void removeTemporariesOnInterruption() {
    static const bool installed =
        (windows::takeProgramPrefix(), SetConsoleCtrlHandler(windows::onConsoleControl, TRUE) != 0);
    (void)installed;
}

InterruptionsHeld::InterruptionsHeld() { windows::interruptionsHeld.store(true); }

InterruptionsHeld::~InterruptionsHeld() { windows::interruptionsHeld.store(false); }

void takeBrokenPipesAsWriteFailures() {
    // Windows has no SIGPIPE: a write to a closed pipe fails as it is.
}

// TerminateProcess, not ExitProcess: no DLL is told, no C runtime flushes
// its streams.
void endProcessNow(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));  // not reached
}

}  // namespace platform
