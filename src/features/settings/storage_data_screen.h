#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class ObservableFlag;
class StorageDataState;
class SettingsTile;
class SwitchTile;

namespace ui {
class Button;
}

// The storage page: the size of the program's caches with "Clear cache", the media
// auto-save switches and the call data saver.
class StorageDataScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StorageDataScreen(QWidget* parent = nullptr);

    [[nodiscard]] StorageDataState& state() const { return *state_; }
    [[nodiscard]] SettingsTile* cacheRow() const { return cacheRow_; }
    [[nodiscard]] ui::Button* clearButton() const { return clear_; }
    [[nodiscard]] SwitchTile* switchTile(const QString& title) const;

private:
    void render();
    QCoro::Task<> clear();

    StorageDataState* state_;
    SettingsTile* cacheRow_;
    ui::Button* clear_;
    ObservableFlag* images_;
    ObservableFlag* videos_;
    ObservableFlag* lessData_;
};
