#include <QSignalBlocker>

#include "core/firestore/message_limits.h"
#include "features/chat/chat_draft.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/composer_rules.h"
#include "features/chat/widgets/composer.h"

// The composer's limit and the conversation's draft.

void ChatScreen::wireComposer() {
    composer_->setMaxLength(MessageLimits::kMaxTextLength);
    connect(composer_, &Composer::textCut, this,
            [this] { showNotice(ComposerRules::textCutNotice(MessageLimits::kMaxTextLength)); });

    draft_ = new ChatDraft(state_->myUid(), state_->args().chatId, this);
    if (const QString saved = draft_->text(); !saved.isEmpty()) {
        // Brought back, not typed: the peer is not told that I am typing.
        const QSignalBlocker quiet(composer_);
        composer_->setText(saved);
    }
    connect(composer_, &Composer::edited, draft_,
            [draft = draft_](const QString& text) { draft->edit(text); });
    connect(state_, &ChatScreenState::composerCleared, draft_, &ChatDraft::clear);
}
