#pragma once

#include "features/settings/privacy_choice_screen.h"

// Who may see my future status stories: all my phone contacts, all but some, or only some.
// Kept in the preferences and mirrored into my document; every story copies it when posted.
class StatusPrivacyScreen final : public PrivacyChoiceScreen {
    Q_OBJECT
public:
    explicit StatusPrivacyScreen(QWidget* parent = nullptr);
};
