// General helpers shared by the framework's fragment stages.

// Relative luminance of a linear RGB colour (Rec. 709 weights).
float qxLuma(vec3 c) {
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}
