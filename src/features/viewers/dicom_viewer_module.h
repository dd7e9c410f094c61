#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;
struct DicomWebHooks;

// The program's own wiring for the view, with a fresh scan source; `failed` as given.
[[nodiscard]] DicomWebHooks programDicomWebHooks(std::function<void()> failed = {});

// The module with the DICOM web view, beside the program's executable. It is loaded the first
// time a scan is shown and kept until the program ends.
class DicomViewerModule final {
public:
    static constexpr char kFileName[] = "zelqo-dicom-web.so";
    static constexpr char kEntry[] = "zelqoMakeDicomWebView";
    static constexpr char kWarmEntry[] = "zelqoWarmDicomWebView";
    static constexpr char kWarmQuery[] = "zelqoDicomWebViewIsWarm";

    [[nodiscard]] static QString path();
    // Tests and benchmarks name their own module; none goes back to the program's.
    static void setPath(std::optional<QString> path);

    // A web view that shows the scan at `url`; nullptr (logged) when the module cannot be loaded
    // or the web engine cannot start here. `failed` is told when the view's renderer ends
    // before its time.
    [[nodiscard]] static QWidget* makeView(const QString& url, QWidget* parent,
                                           std::function<void()> failed = {});
    // Loads the module and has it start the web engine and load the viewer's page, so that the
    // first scan opens without waiting for them (the page goes again after a while unused).
    // Once a run; false (logged) when the module cannot be loaded or the engine cannot start.
    static bool warmUp();
    // Whether the warmed page has loaded (benchmarks, tests).
    [[nodiscard]] static bool isWarm();
};
