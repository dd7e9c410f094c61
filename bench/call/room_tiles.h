#pragma once

// Painting the room's gallery of nine remote video tiles, one frame of every track at a time.
struct TileFigures {
    double p99Ms = 0;
    double p50Ms = 0;
    double cpuP99Ms = 0;
};

TileFigures nineTilesFrames();
