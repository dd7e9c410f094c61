#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace base {

// The program's one level of debug lines. Every line opens with the bracketed tag of the
// component that writes it ("[chat] ..."); callers pass the whole line.
void log(const QString& line);

// Collects the log lines written while it lives (tests assert on them).
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] const QStringList& lines() const { return lines_; }
    [[nodiscard]] bool contains(const QString& fragment) const;

private:
    friend void log(const QString& line);
    QStringList lines_;
    LogCapture* previous_;
};

}  // namespace base
