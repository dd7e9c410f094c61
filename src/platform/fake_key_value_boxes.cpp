/*
 * Keeps named boxes in memory. open() checks the name, then the scripted failure, and only then
 * marks the box as open.
 */
#include "platform/fake_key_value_boxes.h"

#include "base/errors.h"
#include "platform/file_key_value_box.h"

namespace platform {

FakeKeyValueBoxes::FakeKeyValueBoxes() = default;

FakeKeyValueBoxes::~FakeKeyValueBoxes() = default;

// The reference stays valid when the hash grows, since boxes_ holds pointers and never drops one.
FileKeyValueBox& FakeKeyValueBoxes::box(const QString& name) {
    auto it = boxes_.find(name);
    if (it == boxes_.end())
        it = boxes_.insert(name, std::make_shared<FileKeyValueBox>(name, QString()));
    return **it;
}

QCoro::Task<std::shared_ptr<KeyValueBox>> FakeKeyValueBoxes::open(QString name) {
    if (!isValidName(name)) throw base::ArgumentError(QStringLiteral("Not a box name: ") + name);
    if (failOpen_) throw base::Error(QStringLiteral("Couldn't open box \"%1\" (fake)").arg(name));
    (void)box(name);
    auto shared = boxes_.value(name);
    // Both hashes share one box, so closeAll() loses no content.
    open_.insert(name, shared);
    co_return shared;
}

}  // namespace platform
