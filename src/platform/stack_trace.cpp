#include "platform/stack_trace.h"

#include <QStringList>

#include <array>
#include <memory>

#include <dlfcn.h>
#include <execinfo.h>

// g++ names AddressSanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELUMO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELUMO_ADDRESS_SANITIZER 1
#endif
#endif
#if VELUMO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace velumo {

namespace {

constexpr int kMaxFrames = 48;
constexpr int kRememberedThrows = 16;

struct RecordedThrow {
    const void *object = nullptr;
    std::array<void *, kMaxFrames> frames{};
    int depth = 0;
};

/** The last throws of this thread, the newest at `next - 1`. */
struct ThrowRing {
    std::array<RecordedThrow, kRememberedThrows> entries{};
    int next = 0;
};

thread_local ThrowRing throwRing;

QString describeFrames(void *const *frames, int depth)
{
    if (depth <= 0)
        return {};
    const std::unique_ptr<char *, void (*)(void *)> symbols(backtrace_symbols(frames, depth), &free);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 0; i < depth; ++i)
        lines << QStringLiteral("#%1 %2").arg(i).arg(QString::fromLocal8Bit(symbols.get()[i]));
    return lines.join(u'\n');
}

} // namespace

namespace {
void recordThrow(const void *object)
{
    RecordedThrow &entry = throwRing.entries[size_t(throwRing.next)];
    throwRing.next = (throwRing.next + 1) % kRememberedThrows;
    entry.object = object;
    entry.depth = backtrace(entry.frames.data(), kMaxFrames);
}
} // namespace

QString thrownStackTrace(const void *thrownObject)
{
    for (int i = 1; i <= kRememberedThrows; ++i) {
        const RecordedThrow &entry =
            throwRing.entries[size_t((throwRing.next - i + kRememberedThrows) % kRememberedThrows)];
        if (entry.object == thrownObject && entry.depth > 0)
            return describeFrames(entry.frames.data() + 2, entry.depth - 2); // without the hook's frames
    }
    return {};
}

QString currentStackTrace()
{
    std::array<void *, kMaxFrames> frames{};
    const int depth = backtrace(frames.data(), kMaxFrames);
    return describeFrames(frames.data() + 1, depth - 1); // without this function
}

} // namespace velumo

// Every C++ throw of this program's code goes through here: the stack is recorded, then the C++
// runtime's own function throws. Under AddressSanitizer this definition takes the place of the
// sanitizer's hook of the same function, so it does that hook's work too: the stack frames the throw
// unwinds are cleared of their poisoning, which a later check would report as an overflow into them.
extern "C" [[noreturn]] void __cxa_throw(void *object, void *type, void (*destructor)(void *))
{
    velumo::recordThrow(object);
#if VELUMO_ADDRESS_SANITIZER
    __asan_handle_no_return();
#endif
    using Throw = void (*)(void *, void *, void (*)(void *));
    static const auto runtimeThrow = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    runtimeThrow(object, type, destructor);
    __builtin_unreachable();
}
