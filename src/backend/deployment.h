#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace backend {

// A built-in account whose one-time code is fixed (review and demo deployments only).
struct TestAccount {
    QString label;
    QString isoCode;   // "IN"
    QString dialCode;  // "91", without "+"
    QString number;    // national number, digits only
    QString code;      // six digits

    [[nodiscard]] QString e164() const { return u'+' + dialCode + number; }
};

// The deployment settings supplied with the program (assets/deployment.json, compiled into
// the resources). Read once per environment; tests provide their own through the
// environment (`env.provide<Deployment>(...)`).
class Deployment final {
public:
    struct BackendOptions {
        QString apiKey;
        QString appId;
        QString messagingSenderId;
        QString projectId;
        QString authDomain;
        QString storageBucket;
        QString measurementId;
    };

    // The shipped settings, from the resources.
    Deployment();
    // Settings from a JSON text; fails with base::ArgumentError when it is not a settings object.
    [[nodiscard]] static Deployment fromJson(const QByteArray& json);
    [[nodiscard]] static Deployment fromFile(const QString& path);

    [[nodiscard]] static const Deployment& instance();

    [[nodiscard]] const BackendOptions& backendOptions() const { return options_; }
    [[nodiscard]] const QString& functionsRegion() const { return functionsRegion_; }
    [[nodiscard]] const QString& webClientHost() const { return webClientHost_; }
    // The web client's secure address: "https://" + host.
    [[nodiscard]] QString webClientUrl() const {
        return QStringLiteral("https://") + webClientHost_;
    }
    [[nodiscard]] const QString& specialtyName() const { return specialtyName_; }
    [[nodiscard]] const QString& specialistsName() const { return specialistsName_; }
    [[nodiscard]] const QString& contactEmail() const { return contactEmail_; }
    [[nodiscard]] const QString& installPageUrl() const { return installPageUrl_; }
    // The number of the support account, the only one that may hold the username "admin";
    // empty: nobody may.
    [[nodiscard]] const QString& supportPhone() const { return supportPhone_; }
    [[nodiscard]] const QString& videoThumbnailHost() const { return videoThumbnailHost_; }
    // The public map service a shared location opens in ("https://…"; empty: none).
    [[nodiscard]] const QString& mapServiceUrl() const { return mapServiceUrl_; }
    [[nodiscard]] const QList<TestAccount>& testAccounts() const { return testAccounts_; }
    // The test account of an E.164 number, compared exactly.
    [[nodiscard]] std::optional<TestAccount> testAccountFor(const QString& e164) const;
    // The embedded backend's folder, "~" resolved to the home folder.
    [[nodiscard]] QString localBackendFolder() const;
    // The public key (32 bytes) that signs the participants' identities in media rooms
    // ("rooms.identityKey", base64). Empty in the embedded deployment: its backend keeps its
    // own key pair in its folder.
    [[nodiscard]] const QByteArray& roomIdentityKey() const { return roomIdentityKey_; }

    void setLocalBackendFolder(const QString& folder) { localBackendFolder_ = folder; }
    void setTestAccounts(QList<TestAccount> accounts) { testAccounts_ = std::move(accounts); }

private:
    explicit Deployment(const QByteArray& json, const QString& origin);

    BackendOptions options_;
    QString functionsRegion_;
    QString webClientHost_;
    QString specialtyName_;
    QString specialistsName_;
    QString contactEmail_;
    QString installPageUrl_;
    QString supportPhone_;
    QString videoThumbnailHost_;
    QString mapServiceUrl_;
    QList<TestAccount> testAccounts_;
    QString localBackendFolder_;
    QByteArray roomIdentityKey_;
};

}  // namespace backend
