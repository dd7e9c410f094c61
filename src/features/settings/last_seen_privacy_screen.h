#pragma once

#include "features/settings/privacy_choice_screen.h"

// Who may see when I was last active and whether I am online: everyone, my phone contacts,
// all of them but some, or nobody. Kept in the preferences and mirrored into my document,
// which the backend serves to others without what the choice hides.
class LastSeenPrivacyScreen final : public PrivacyChoiceScreen {
    Q_OBJECT
public:
    explicit LastSeenPrivacyScreen(QWidget* parent = nullptr);
};
