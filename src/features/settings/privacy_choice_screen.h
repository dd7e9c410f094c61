#pragma once

#include <QList>
#include <QWidget>
#include <memory>

#include "features/settings/privacy_choice_state.h"

class PrivacyOptionCard;
class QLabel;

// A privacy page: its note, one card per choice, a spinner while a choice is stored, and
// the closing note. A list choice opens the audience picker. The status and last-seen
// privacy pages are this page with their own choices and store.
class PrivacyChoiceScreen : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString intro;
        QString footer;
    };

    PrivacyChoiceScreen(Texts texts, QList<PrivacyChoice> choices,
                        std::unique_ptr<PrivacyChoiceStore> store, QWidget* parent = nullptr);
    ~PrivacyChoiceScreen() override;

    [[nodiscard]] PrivacyChoiceState& state() { return *state_; }
    [[nodiscard]] const QList<PrivacyOptionCard*>& cards() const { return cards_; }

private:
    void sync();
    void openPicker(const QString& list, const QString& title, const QStringList& uids);

    std::unique_ptr<PrivacyChoiceStore> store_;
    PrivacyChoiceState* state_;
    QList<PrivacyOptionCard*> cards_;
    QWidget* spinner_;
};
