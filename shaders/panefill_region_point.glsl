// Writes what a scattered point carries.

flat in vec4 vSum;
flat in vec4 vLeast;

layout(location = 0) out vec4 oSum;
layout(location = 1) out vec4 oLeast;

void main() {
    oSum = vSum;
    oLeast = vLeast;
}
