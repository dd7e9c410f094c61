#pragma once

#include <QListView>

// A list that scrolls its last row clear of what floats over its bottom (the floating
// button, the narrow layout's bottom bar): the inset is blank room after the last row.
// Needs per-pixel scrolling, which the home lists use.
class InsetListView final : public QListView {
    Q_OBJECT
public:
    explicit InsetListView(QWidget* parent = nullptr);

    void setBottomInset(int pixels);
    [[nodiscard]] int bottomInset() const { return inset_; }

protected:
    void updateGeometries() override;

private:
    int inset_ = 0;
};
