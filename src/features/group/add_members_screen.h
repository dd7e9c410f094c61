#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class ContactPickerScreen;
class QStackedLayout;

// Adds colleagues to an existing group: a spinner while the present members are read once,
// then the colleague picker with them marked as already in.
class AddMembersScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AddMembersScreen(QString chatId, QWidget* parent = nullptr);

    [[nodiscard]] bool isLoading() const { return picker_ == nullptr; }
    [[nodiscard]] ContactPickerScreen* picker() const { return picker_; }

private:
    [[nodiscard]] QCoro::Task<> load();

    const QString chatId_;
    QStackedLayout* stack_;
    ContactPickerScreen* picker_ = nullptr;
};
