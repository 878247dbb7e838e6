// The windows this frame draws once they have been found afresh, one texel per slot and per row of
// the compositing program's block, as the motion pass lays them out. A window found where its
// number's window is already drawn keeps that pose, perspective and all; one found elsewhere, or
// new, is drawn as found (a box; its perspective waits for the window finder); a number left
// without a window is not drawn.

out vec4 fragColor;

uniform sampler2D uWindows;   // the windows as drawn before, the motion pass's layout
uniform sampler2D uNumbers;   // the numbers pass: column 32 + s, slot s's window and state
uniform sampler2D uRegions;   // the windows found
uniform float uTrackAngle[kWindowSlots]; // the angle the tracks expect (y down)
uniform float uOutH;
uniform float uAgree;         // how far a found window may lie from the drawn one and keep it
uniform bool uFollowRotation;
uniform bool uOuterBox;       // no rotation followed: the upright box around the turned one

const float kQuarterTurn = 1.5707963267948966;

void main() {
    int slot = int(gl_FragCoord.x);
    int r = int(gl_FragCoord.y);
    vec4 drawn = texelFetch(uWindows, ivec2(slot, r), 0);
    vec4 number = texelFetch(uNumbers, ivec2(32 + slot, 0), 0);
    int window = int(number.x);
    int state = int(number.y + 0.5);
    if (r >= 6) {
        fragColor = vec4(0.0);
        return;
    }
    if (state != 1 && state != 2) {
        fragColor = r == 1 ? vec4(drawn.xy, 0.0, 0.0) : drawn;
        return;
    }
    vec4 a = texelFetch(uRegions, ivec2(window, 0), 0);
    vec4 b = texelFetch(uRegions, ivec2(window, 1), 0);
    float angle = b.z;
    vec2 halfSize = b.xy;
    if (state == 1) {
        // The turn nearest the one expected, the sides swapped with an odd quarter turn, as the
        // tracker takes a measured rectangle.
        float delta = b.z - uTrackAngle[slot];
        float turns = floor(delta / kQuarterTurn + 0.5);
        angle = uTrackAngle[slot] + (delta - turns * kQuarterTurn);
        if (mod(abs(turns), 2.0) == 1.0) halfSize = b.yx;
    }
    vec2 centre = vec2(a.x, uOutH - a.y);
    vec2 box = halfSize;
    if (uOuterBox) {
        float c = abs(cos(angle));
        float s = abs(sin(angle));
        box = vec2(halfSize.x * c + halfSize.y * s, halfSize.x * s + halfSize.y * c);
    }
    if (state == 1) {
        vec4 drawnC = texelFetch(uWindows, ivec2(slot, 0), 0);
        vec4 drawnE = texelFetch(uWindows, ivec2(slot, 1), 0);
        bool perspective = texelFetch(uWindows, ivec2(slot, 3), 0).w > 0.5;
        bool agrees = drawnE.z >= 0.5 && distance(drawnC.xy, centre) <= uAgree &&
                      (perspective || all(lessThanEqual(abs(drawnE.xy - box), vec2(uAgree))));
        if (agrees) {
            fragColor = drawn;
            return;
        }
    }
    if (r == 0) {
        fragColor = uFollowRotation ? vec4(centre, cos(-angle), sin(-angle)) : vec4(centre, 1.0, 0.0);
    } else if (r == 1) {
        fragColor = vec4(box, 1.0, 0.0);
    } else if (r == 2) {
        fragColor = drawn;
    } else {
        fragColor = vec4(0.0);
    }
}
