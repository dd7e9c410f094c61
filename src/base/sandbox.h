#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QProcess;

#if defined(__SANITIZE_ADDRESS__)
#define ZELQO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELQO_ADDRESS_SANITIZER 1
#endif
#endif

namespace base {

// Runs an outside program that reads a file another member sent (office conversion, scan
// decoding) under bubblewrap: namespaces of its own (no network but a loopback of its own, no
// other processes), the system's /usr read-only and none of the user's files but its input
// (read-only) and one output folder, a small private /tmp and nothing else writable, a clean
// environment, no capabilities (run as root too), and limits on its memory and the files it
// writes. The caller keeps the time
// limit (it kills the process; the sandbox dies with it). There is no fallback: where the
// sandbox cannot start, the job is refused.
class Sandbox final {
public:
    struct Mount {
        QString outside;
        QString inside;
    };
    struct Job {
        QString program;  // an absolute path outside; under /usr it is the system's own
        QStringList arguments;
        QList<Mount> readOnly;
        std::optional<Mount> writable;
        qint64 memoryBytes = 0;  // address space; 0: none (sanitizer builds reserve terabytes)
        qint64 fileBytes = 256LL << 20;
        qint64 tmpBytes = 256LL << 20;
    };

    // Sets `process` up to run the job in the sandbox.
    static void confine(QProcess& process, const Job& job);

    // Why the sandbox cannot start on this computer, in words for the member; nothing when it
    // can. Tried once per bubblewrap program by starting an empty sandbox.
    static QCoro::Task<std::optional<QString>> problem();

    // Whether a sandboxed process ended by a signal: the sandbox reports its program's death
    // by signal N as exit code 128 + N.
    [[nodiscard]] static bool diedOfSignal(const QProcess& process);

    // bubblewrap, found on the PATH unless set here (tests name a missing or a broken one).
    [[nodiscard]] static QString program();
    static void setProgram(std::optional<QString> program);

    // Whether this is an AddressSanitizer build, whose programs reserve terabytes of address
    // space: the program's own helpers then run without a memory limit.
#ifdef ZELQO_ADDRESS_SANITIZER
    static constexpr bool kSanitizedBuild = true;
#else
    static constexpr bool kSanitizedBuild = false;
#endif

    // The first words of every refusal.
    static constexpr char kRefusal[] =
        "Files from other members are opened only inside a sandbox, and the sandbox "
        "(bubblewrap) cannot start on this computer";
};

}  // namespace base
