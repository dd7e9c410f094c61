#pragma once

#include <QHash>

#include "platform/key_value_boxes.h"

namespace platform {

class FileKeyValueBox;

// Boxes as JSON files in one folder of the program's own data.
class DesktopKeyValueBoxes final : public KeyValueBoxes {
public:
    explicit DesktopKeyValueBoxes(QString folder);
    ~DesktopKeyValueBoxes() override;

    QCoro::Task<std::shared_ptr<KeyValueBox>> open(QString name) override;
    [[nodiscard]] bool isOpen(const QString& name) const override { return open_.contains(name); }

private:
    const QString folder_;
    QHash<QString, std::shared_ptr<FileKeyValueBox>> open_;
};

}  // namespace platform
