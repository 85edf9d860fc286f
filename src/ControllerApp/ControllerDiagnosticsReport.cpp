#include "ControllerApp/ControllerDiagnosticsReport.hpp"

namespace vesk::ControllerDiagnosticsReport {

std::string text(const std::vector<ControllerDiagnostic>& diagnostics) {
    std::string report = header;
    for (const ControllerDiagnostic& diagnostic : diagnostics) {
        report += '\n';
        report += diagnostic.message;
    }
    return report;
}

}  // namespace vesk::ControllerDiagnosticsReport
