#pragma once

#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class BusyIndicator;

namespace ui {
class NetworkImageView;
}

// What the group header shows.
struct GroupHeaderData final {
    QString name;
    std::optional<QString> avatarUrl;
    int memberCount = 0;
    QString hint;
    bool admin = false;
    bool uploading = false;

    friend bool operator==(const GroupHeaderData&, const GroupHeaderData&) = default;
};

// The band at the top of the members page: the group's photo, name, member count and a
// hint; an admin's rename button and photo badge.
class GroupHeaderView final : public QWidget {
    Q_OBJECT
public:
    explicit GroupHeaderView(QWidget* parent = nullptr);

    void setData(const GroupHeaderData& data);
    [[nodiscard]] const GroupHeaderData& data() const { return data_; }
    [[nodiscard]] QAbstractButton* renameButton() const { return rename_; }
    [[nodiscard]] QAbstractButton* photoButton() const { return photo_; }

signals:
    void renameRequested();
    void photoRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    GroupHeaderData data_;
    QWidget* avatarBox_;
    ui::NetworkImageView* avatar_;
    QWidget* scrim_;
    BusyIndicator* spinner_;
    QAbstractButton* photo_;
    QLabel* name_;
    QAbstractButton* rename_;
    QLabel* count_;
    QLabel* hint_;
};
