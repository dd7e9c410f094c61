#pragma once

#include <QHash>

#include "platform/key_value_boxes.h"

namespace platform {

class FileKeyValueBox;

// Boxes in memory; a box can be made to fail on opening or on writing.
class FakeKeyValueBoxes final : public KeyValueBoxes {
public:
    FakeKeyValueBoxes();
    ~FakeKeyValueBoxes() override;

    QCoro::Task<std::shared_ptr<KeyValueBox>> open(QString name) override;
    [[nodiscard]] bool isOpen(const QString& name) const override { return open_.contains(name); }

    void setFailOpen(bool fail) { failOpen_ = fail; }
    // The box, created (closed to the program) when it does not exist yet.
    [[nodiscard]] FileKeyValueBox& box(const QString& name);
    // Forgets that boxes were opened, as a restart of the program would; contents stay.
    void closeAll() { open_.clear(); }

private:
    QHash<QString, std::shared_ptr<FileKeyValueBox>> boxes_;
    QHash<QString, std::shared_ptr<FileKeyValueBox>> open_;
    bool failOpen_ = false;
};

}  // namespace platform
