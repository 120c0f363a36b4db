#include "nearest/surface_index.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace nearest {

struct SurfaceIndex::Embree {
    RTCDevice device = nullptr; // the process's, not released here
    RTCScene scene = nullptr;
    ~Embree() {
        if (scene)
            rtcReleaseScene(scene);
    }
};

namespace {

// One device for the process, as Embree advises: a device sets up its
// settings and task threads once, and a second device's set-up would write
// its settings while the threads an earlier one started still read them.
RTCDevice process_device() {
    static const RTCDevice device = rtcNewDevice(nullptr);
    return device;
}

struct Query {
    const SurfaceIndex *index;
    Point point;
    std::optional<SurfaceHit> best;
    double best_squared = 0;
};

// Embree calls this for every triangle whose bounds meet the query sphere.
bool visit_triangle(RTCPointQueryFunctionArguments *args) {
    Query &query = *static_cast<Query *>(args->userPtr);
    const double radius = args->query->radius;
    // Farther from the triangle's plane than the sphere reaches: no point of
    // the triangle is nearer, and most candidates end here.
    const std::array<double, 4> &plane = query.index->planes()[args->primID];
    const Point &p = query.point;
    if (std::fabs(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] - plane[3]) > radius)
        return false;
    const Triangle &t = query.index->triangles()[args->primID];
    const std::vector<Point> &v = query.index->vertices();
    const TrianglePoint candidate = closest_point_on_triangle(p, v[t[0]], v[t[1]], v[t[2]]);
    if (!(candidate.squared_distance <= radius * radius)) // also a triangle with a corner that is no number
        return false;
    const double distance = std::sqrt(candidate.squared_distance);
    if (!(distance <= radius))
        return false;
    const bool better = !query.best || candidate.squared_distance < query.best_squared ||
                        (candidate.squared_distance == query.best_squared && args->primID < query.best->triangle);
    if (!better)
        return false;
    query.best = SurfaceHit{args->primID, candidate.weights, distance};
    query.best_squared = candidate.squared_distance;
    // Just above the distance, so that triangles at the same distance are
    // still visited and the lower number can win.
    args->query->radius = std::nextafter(static_cast<float>(distance), std::numeric_limits<float>::infinity());
    return true;
}

void throw_on_error(RTCDevice device, const char *what) {
    const RTCError error = rtcGetDeviceError(device);
    if (error != RTC_ERROR_NONE)
        throw std::runtime_error(std::string("Embree could not ") + what + " (error " + std::to_string(error) + ")");
}

} // namespace

SurfaceIndex::SurfaceIndex(std::vector<Point> vertices, std::vector<Triangle> triangles)
    : vertices_(std::move(vertices)), triangles_(std::move(triangles)) {
    for (const Triangle &t : triangles_)
        for (std::uint32_t corner : t)
            if (corner >= vertices_.size())
                throw std::out_of_range("a triangle corner names vertex " + std::to_string(corner) + " of " +
                                        std::to_string(vertices_.size()));
    planes_.reserve(triangles_.size());
    for (const Triangle &t : triangles_) {
        const Point &a = vertices_[t[0]], &b = vertices_[t[1]], &c = vertices_[t[2]];
        const Point e{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, f{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        Point n{e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 0) || !std::isfinite(length))
            n = {0, 0, 0};
        else
            n = {n[0] / length, n[1] / length, n[2] / length};
        planes_.push_back({n[0], n[1], n[2], n[0] * a[0] + n[1] * a[1] + n[2] * a[2]});
    }
    auto embree = std::make_unique<Embree>();
    embree->device = process_device();
    if (!embree->device)
        throw std::runtime_error("Embree could not make its device (error " +
                                 std::to_string(rtcGetDeviceError(nullptr)) + ")");
    embree->scene = rtcNewScene(embree->device);
    throw_on_error(embree->device, "make a scene");

    RTCGeometry geometry = rtcNewGeometry(embree->device, RTC_GEOMETRY_TYPE_TRIANGLE);
    throw_on_error(embree->device, "make a triangle geometry");
    auto *positions =
        static_cast<float *>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                     3 * sizeof(float), std::max<std::size_t>(vertices_.size(), 1)));
    auto *corners = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles_.size()));
    if (!positions || (!corners && !triangles_.empty())) {
        rtcReleaseGeometry(geometry);
        throw_on_error(embree->device, "allocate the geometry's buffers");
        throw std::runtime_error("Embree could not allocate the geometry's buffers");
    }
    for (std::size_t i = 0; i < vertices_.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            positions[3 * i + axis] = static_cast<float>(vertices_[i][axis]);
    for (std::size_t i = 0; i < triangles_.size(); ++i)
        for (int k = 0; k < 3; ++k)
            corners[3 * i + k] = triangles_[i][k];
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(embree->scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(embree->scene);
    throw_on_error(embree->device, "build the hierarchy");
    embree_ = embree.release();
}

SurfaceIndex::~SurfaceIndex() { delete embree_; }

Point SurfaceIndex::point_of(const SurfaceHit &hit) const {
    const Triangle &t = triangles_[hit.triangle];
    Point p{};
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            p[a] += hit.weights[k] * vertices_[t[k]][a];
    return p;
}

std::optional<SurfaceHit> SurfaceIndex::closest(const Point &p, double max_distance) const {
    if (triangles_.empty() || !(max_distance >= 0) || !std::isfinite(p[0]) || !std::isfinite(p[1]) ||
        !std::isfinite(p[2]))
        return std::nullopt;
    RTCPointQuery point_query;
    point_query.x = static_cast<float>(p[0]);
    point_query.y = static_cast<float>(p[1]);
    point_query.z = static_cast<float>(p[2]);
    point_query.time = 0.0f;
    // The sphere is in float: widen it by a step so that rounding does not
    // drop a triangle just within the limit; the limit itself is kept below.
    point_query.radius = std::nextafter(static_cast<float>(max_distance), std::numeric_limits<float>::infinity());
    RTCPointQueryContext context;
    rtcInitPointQueryContext(&context);
    Query query{this, p, std::nullopt, 0};
    rtcPointQuery(embree_->scene, &point_query, &context, visit_triangle, &query);
    if (query.best && query.best->distance > max_distance)
        return std::nullopt;
    return query.best;
}

} // namespace nearest
