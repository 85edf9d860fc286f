#include "ControllerApp/ControllerDiagnosticsReport.hpp"

#include "RemoteWireProtocol/WireText.hpp"

namespace vesk::ControllerDiagnosticsReport {

std::string text(const std::vector<ControllerDiagnostic>& diagnostics) {
    std::string report = header;
    for (const ControllerDiagnostic& diagnostic : diagnostics) {
        report += '\n';
        report += WireText::escapedForOneLine(diagnostic.message);
    }
    return report;
}

}  // namespace vesk::ControllerDiagnosticsReport
