/*
 * Checks an account's password through a PAM transaction. Transaction starts it with converse as
 * the callback, run performs one step and records its status, and the destructor ends it with the
 * last status. available stops after the start, while verify goes on to authentication and the
 * account check.
 */
#include "platform/pam_password_check.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Answers every password question with the one password, and the rest with nothing.
int converse(int count, const struct pam_message** messages, struct pam_response** responses,
             void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // PAM releases the array and its strings with free(), hence calloc and strdup. The zeroed
    // entries leave the other message styles with a null answer.
    auto* answers = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    const auto* password = static_cast<const QByteArray*>(data);
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
            answers[i].resp = password ? strdup(password->constData()) : nullptr;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// A started PAM transaction, ended on every way out.
class Transaction final {
public:
    Transaction(const PamConfig& config, const QString& user, const QByteArray* password) {
        conv_.conv = converse;
        // Only the pointer is stored, so the password must outlive the transaction.
        conv_.appdata_ptr = const_cast<QByteArray*>(password);
        const QByteArray service = config.service.toUtf8();
        const QByteArray name = user.toUtf8();
        const QByteArray folder = config.confdir.toUtf8();
        status_ = pam_start_confdir(service.constData(), name.constData(), &conv_,
                                    folder.isEmpty() ? nullptr : folder.constData(), &handle_);
    }
    ~Transaction() {
        if (handle_) pam_end(handle_, status_);
    }
    // A copy would end the same handle twice.
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    [[nodiscard]] bool started() const { return handle_ && status_ == PAM_SUCCESS; }
    bool run(int (*step)(pam_handle_t*, int)) {
        status_ = step(handle_, PAM_SILENT);
        return status_ == PAM_SUCCESS;
    }

private:
    pam_conv conv_{};
    pam_handle_t* handle_ = nullptr;
    int status_ = PAM_SYSTEM_ERR;
};

}  // namespace

PamPasswordCheck::PamPasswordCheck(PamConfig config) : config_(std::move(config)) {}

bool PamPasswordCheck::available(const QString& user) const {
    if (user.isEmpty()) return false;
    Transaction pam(config_, user, nullptr);
    return pam.started();
}

bool PamPasswordCheck::verify(const QString& user, const QString& password) const {
    if (user.isEmpty()) return false;
    QByteArray secret = password.toUtf8();
    bool ok = false;
    {
        Transaction pam(config_, user, &secret);
        // Each step runs only if the one before succeeded, so the account check follows an
        // accepted password.
        ok = pam.started() && pam.run(pam_authenticate) && pam.run(pam_acct_mgmt);
    }
    // Wiped after the inner block has ended the transaction, which still points to these bytes.
    secret.fill('\0');
    return ok;
}

QString PamPasswordCheck::currentUser() {
    // Uses the effective user. Without an account entry the result is empty, a name that available
    // and verify both refuse.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return {};
}

}  // namespace platform
