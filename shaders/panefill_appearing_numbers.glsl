// The numbers of the windows found in this frame, by the rules the window tracker applies when
// this frame's analysis reaches it: each window goes to the nearest drawn or lost window of the
// tracks (the cheapest match first), all numbers start over after a cut or when windows exist and
// none matches, and the windows left over take the lowest free numbers in reading order. Every
// fragment works out the whole assignment; column k < 32 writes the slot of found window k,
// column 32 + s the window of slot s.

out vec4 fragColor; // window k: slot or -1, 1 when new; slot s: window or -1, kSlot* state

uniform sampler2D uRegions;  // the windows found: row 0 centre x, y (y down), area, first cell + 1;
                             // row 1 half sizes, angle, elongation
uniform sampler2D uDecision; // y: the tracks start over
uniform vec4 uTrack[kWindowSlots]; // centre where the tracks expect it (y down), half sizes
uniform bool uActive[kWindowSlots];
uniform float uCellW;

const int kFound = 32;
const float kMatchCostLimit = 1.6;
const float kSlotEmpty = 0.0;
const float kSlotMatched = 1.0;
const float kSlotNew = 2.0;
const float kSlotLost = 3.0;

vec4 region(int k, int r) {
    return texelFetch(uRegions, ivec2(k, r), 0);
}

float matchCost(int s, int k) {
    vec4 a = region(k, 0);
    vec4 b = region(k, 1);
    vec4 t = uTrack[s];
    float distance = length(a.xy - t.xy) / max(uCellW, max(t.z, t.w));
    float regionArea = max(b.x * b.y, 1.0);
    float slotArea = t.z * t.w;
    float ratio = slotArea > 1.0 ? regionArea / slotArea : regionArea;
    return 0.5 * abs(log(ratio)) + distance;
}

void main() {
    int column = int(gl_FragCoord.x);
    int count = 0;
    for (int k = 0; k < kFound; ++k)
        if (region(k, 0).w > 0.5) count = k + 1;

    // Flags as ints: arrays of bool do not reach every driver's compiler intact.
    int isActive[kWindowSlots];
    int used[kWindowSlots];
    int activeCount = 0;
    for (int s = 0; s < kWindowSlots; ++s) {
        isActive[s] = uActive[s] ? 1 : 0;
        used[s] = 0;
        activeCount += isActive[s];
    }
    int slotOf[kFound];
    int isNew[kFound];
    for (int k = 0; k < kFound; ++k) {
        slotOf[k] = -1;
        isNew[k] = 0;
    }

    // The cheapest free pair first, the lower window and then the lower slot on equal costs.
    bool anyAssigned = false;
    for (int round = 0; round < kWindowSlots; ++round) {
        float best = kMatchCostLimit;
        int bestK = -1;
        int bestS = -1;
        for (int k = 0; k < count; ++k) {
            if (slotOf[k] >= 0) continue;
            for (int s = 0; s < kWindowSlots; ++s) {
                if (used[s] != 0 || isActive[s] == 0) continue;
                float c = matchCost(s, k);
                if (c < best) {
                    best = c;
                    bestK = k;
                    bestS = s;
                }
            }
        }
        if (bestK < 0) break;
        slotOf[bestK] = bestS;
        used[bestS] = 1;
        anyAssigned = true;
    }

    bool cut = texelFetch(uDecision, ivec2(0), 0).y > 0.5;
    if ((activeCount > 0 && !anyAssigned && count > 0) || cut) {
        for (int s = 0; s < kWindowSlots; ++s)
            isActive[s] = 0;
        for (int k = 0; k < kFound; ++k)
            slotOf[k] = -1;
    }

    // Reading order: by centre height (the lower window first on equal heights), rows begun where
    // a centre lies below the row's limit that the row's first window sets, then left to right.
    int order[kFound];
    int left = 0;
    for (int k = 0; k < count; ++k)
        if (slotOf[k] < 0) order[left++] = k;
    for (int i = 1; i < left; ++i) {
        int k = order[i];
        int j = i - 1;
        while (j >= 0 && region(order[j], 0).y > region(k, 0).y) {
            order[j + 1] = order[j];
            --j;
        }
        order[j + 1] = k;
    }
    int row[kFound];
    int rank[kFound];
    int currentRow = -1;
    float limit = -1e30;
    for (int i = 0; i < left; ++i) {
        int k = order[i];
        vec4 a = region(k, 0);
        if (a.y > limit) {
            ++currentRow;
            vec4 b = region(k, 1);
            limit = a.y + max(0.25 * b.x, b.y);
        }
        row[k] = currentRow;
        rank[k] = i;
    }
    for (int i = 1; i < left; ++i) {
        int k = order[i];
        int j = i - 1;
        while (j >= 0) {
            int o = order[j];
            bool after = row[o] != row[k]                   ? row[o] > row[k]
                         : region(o, 0).x != region(k, 0).x ? region(o, 0).x > region(k, 0).x
                                                            : rank[o] > rank[k];
            if (!after) break;
            order[j + 1] = o;
            --j;
        }
        order[j + 1] = k;
    }
    for (int i = 0; i < left; ++i) {
        int s = 0;
        while (s < kWindowSlots && isActive[s] != 0)
            ++s;
        if (s == kWindowSlots) break;
        isActive[s] = 1;
        slotOf[order[i]] = s;
        isNew[order[i]] = 1;
    }

    if (column < kFound) {
        fragColor = vec4(float(slotOf[column]), float(isNew[column]), 0.0, 1.0);
        return;
    }
    int slot = column - kFound;
    float window = -1.0;
    float state = isActive[slot] != 0 ? kSlotLost : kSlotEmpty;
    for (int k = 0; k < count; ++k) {
        if (slotOf[k] == slot) {
            window = float(k);
            state = isNew[k] != 0 ? kSlotNew : kSlotMatched;
        }
    }
    fragColor = vec4(window, state, 0.0, 1.0);
}
