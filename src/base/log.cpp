/*
 * Writes each line to the debug output and to the newest living LogCapture.
 */
#include "base/log.h"

#include <QDebug>

namespace base {
namespace {
LogCapture* gCapture = nullptr;
}  // namespace

void log(const QString& line) {
    if (gCapture) {
        gCapture->lines_.append(line);
    }
    qDebug().noquote() << line;
}

// Captures nest: the inner one alone receives lines, and they must be destroyed in reverse order.
LogCapture::LogCapture() : previous_(gCapture) {
    gCapture = this;
}

LogCapture::~LogCapture() {
    gCapture = previous_;
}

bool LogCapture::contains(const QString& fragment) const {
    for (const QString& l : lines_) {
        if (l.contains(fragment)) return true;
    }
    return false;
}

}  // namespace base
