#pragma once

#include <QList>
#include <QWidget>

class PrivacyOptionCard;
class ProfilePhotoPrivacyState;
class QStackedLayout;

// Who may see my profile photo: everyone, my contacts or nobody, kept in my document.
class ProfilePhotoPrivacyScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePhotoPrivacyScreen(QWidget* parent = nullptr);

    [[nodiscard]] ProfilePhotoPrivacyState& state() { return *state_; }
    [[nodiscard]] const QList<PrivacyOptionCard*>& cards() const { return cards_; }

private:
    void sync();

    ProfilePhotoPrivacyState* state_;
    QStackedLayout* stack_;
    QList<PrivacyOptionCard*> cards_;
    QWidget* spinner_;
};
