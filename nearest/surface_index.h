// A bounding volume hierarchy over a mesh's triangles (Embree's), for closest
// point queries from many threads at once.
#pragma once

#include "nearest/closest_point.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace nearest {

using Triangle = std::array<std::uint32_t, 3>;

struct SurfaceHit {
    std::uint32_t triangle;
    std::array<double, 3> weights; // of the triangle's three corners
    double distance;
};

class SurfaceIndex {
public:
    // Builds the hierarchy over triangles, whose corners index vertices. Throws
    // std::runtime_error when Embree cannot make its device or scene, and
    // std::out_of_range for a corner that names no vertex.
    SurfaceIndex(std::vector<Point> vertices, std::vector<Triangle> triangles);
    ~SurfaceIndex();
    SurfaceIndex(const SurfaceIndex &) = delete;
    SurfaceIndex &operator=(const SurfaceIndex &) = delete;

    // The closest point of all triangles to p, when it lies within
    // max_distance. Of triangles at the same distance, the first one wins, so
    // the answer does not depend on the order the hierarchy visits them in.
    // Safe to call from several threads at once.
    std::optional<SurfaceHit> closest(const Point &p, double max_distance) const;

    // The point a hit stands for.
    Point point_of(const SurfaceHit &hit) const;

    const std::vector<Point> &vertices() const { return vertices_; }
    const std::vector<Triangle> &triangles() const { return triangles_; }

    // Per triangle: its unit normal and its plane's offset along it (all 0
    // for a triangle without area), to turn candidates away cheaply.
    const std::vector<std::array<double, 4>> &planes() const { return planes_; }

private:
    std::vector<Point> vertices_;
    std::vector<Triangle> triangles_;
    std::vector<std::array<double, 4>> planes_;
    struct Embree;
    Embree *embree_ = nullptr;
};

} // namespace nearest
