/*
 * Finds the box service in the current environment and checks box names against a fixed pattern.
 */
#include "platform/key_value_boxes.h"

#include <QRegularExpression>

#include "base/environment.h"

namespace platform {

KeyValueBoxes& KeyValueBoxes::instance() {
    return base::Environment::current().get<KeyValueBoxes>();
}

bool KeyValueBoxes::isValidName(const QString& name) {
    // Built on the first call and then kept. An empty name fails, since at least one character is
    // required.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(name).hasMatch();
}

}  // namespace platform
