/*
 * Builds advanced-output XML as plain strings from the inside out. num formats coordinates,
 * vertices and inputRect or inputContour give geometry, layer and slice wrap geometry in a layer's
 * parameters, screen joins layers, and document or documentWithoutSize joins screens. A test
 * composes these calls and parses the result; no state is shared between them.
 */
#pragma once

#include "watcher/slice_set.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Writes small advanced-output documents in the host's layout for the tests.
namespace aob {

// %.17g prints enough digits for a double to read back unchanged, for example 0.1 as
// "0.10000000000000001" and 1920 as "1920".
inline std::string num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

inline std::string vertices(const std::vector<qx::Point>& points) {
    std::string out;
    for (const qx::Point& p : points)
        out += "<v x=\"" + num(p.x) + "\" y=\"" + num(p.y) + "\"/>";
    return out;
}

// The corners go around the rectangle starting at (x0, y0): corners(0, 0, 2, 1) gives (0,0),
// (2,0), (2,1), (0,1).
inline std::vector<qx::Point> corners(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline std::string inputRect(const std::vector<qx::Point>& points) {
    return "<InputRect orientation=\"0\">" + vertices(points) + "</InputRect>";
}

inline std::string inputContour(const std::vector<qx::Point>& points) {
    return "<InputContour closed=\"1\"><points>" + vertices(points) + "</points></InputContour>";
}

// Each pair becomes a STRING parameter with an empty default; the text is inserted as given.
inline std::string params(const std::string& group,
                          const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out = "<Params name=\"" + group + "\">";
    for (const auto& [key, value] : values)
        out += "<Param name=\"" + key + "\" T=\"STRING\" default=\"\" value=\"" + value + "\"/>";
    return out + "</Params>";
}

// A "Slice" or "Polygon" layer; `body` holds its geometry elements.
inline std::string layer(const std::string& kind, const std::string& name, const std::string& body,
                         const std::string& enabled = "1") {
    // Every layer carries uniqueId "1" and input source "0:1", so layers in one document differ
    // only by kind, name, Enabled and geometry.
    return "<" + kind + " uniqueId=\"1\">" +
           params("Common", {{"Name", name}, {"Enabled", enabled}}) +
           params("Input", {{"Input Source", "0:1"}}) + body + "</" + kind + ">";
}

inline std::string slice(const std::string& name, double x0, double y0, double x1, double y1,
                         const std::string& enabled = "1") {
    // A slice is a layer whose only geometry is the rectangle from (x0, y0) to (x1, y1).
    return layer("Slice", name, inputRect(corners(x0, y0, x1, y1)), enabled);
}

inline std::string screen(const std::string& name, const std::string& layers,
                          const std::string& enabled = "1") {
    // Screens always carry uniqueId "2", Hidden "0" and an empty guides element, with the given
    // layers inside.
    return "<Screen name=\"" + name + "\" uniqueId=\"2\">" +
           params("Params", {{"Name", name}, {"Enabled", enabled}, {"Hidden", "0"}}) +
           "<guides/><layers>" + layers + "</layers></Screen>";
}

// The composition size defaults to 1920 by 1080 and is written through num, so a fractional size
// keeps every digit.
inline std::string document(const std::string& screens, double width = 1920, double height = 1080) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"Test\">"
           "<versionInfo name=\"Host\" majorVersion=\"7\"/><ScreenSetup name=\"ScreenSetup\">"
           "<Params name=\"ScreenSetupParams\"/><CurrentCompositionTextureSize width=\"" +
           num(width) + "\" height=\"" + num(height) + "\"/><screens>" + screens +
           "</screens></ScreenSetup></XmlState>\n";
}

// The same layout without a composition size.
inline std::string documentWithoutSize(const std::string& screens) {
    // No XML declaration, version, names or ScreenSetup parameters, only the nesting down to the
    // screens.
    return "<XmlState><ScreenSetup><screens>" + screens + "</screens></ScreenSetup></XmlState>";
}

} // namespace aob
