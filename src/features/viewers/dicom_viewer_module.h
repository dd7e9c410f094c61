#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The module with the DICOM web view, beside the program's executable. It is loaded the first
// time a scan is shown and kept until the program ends.
class DicomViewerModule final {
public:
    static constexpr char kFileName[] = "zelqo-dicom-web.so";
    static constexpr char kEntry[] = "zelqoMakeDicomWebView";

    [[nodiscard]] static QString path();
    // Tests and benchmarks name their own module; none goes back to the program's.
    static void setPath(std::optional<QString> path);

    // A web view that shows the scan at `url`; nullptr (logged) when the module cannot be loaded
    // or the web engine cannot start here. `failed` is told when the view's renderer ends
    // before its time.
    [[nodiscard]] static QWidget* makeView(const QString& url, QWidget* parent,
                                           std::function<void()> failed = {});
};
