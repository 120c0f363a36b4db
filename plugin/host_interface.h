// The modeller's records and operations as the plug-in sees them.
//
// Everything here is provided by the host: on Windows by ac3d.exe, on Linux by
// the program that loads the module (the `ovelline` command exports these
// names). The plug-in reads the records in place and calls the operations; it
// never frees what the host hands out except through ac_surfacelist_free.
// Indices start at 0 and a null list is an empty list.
#ifndef OVELLINE_HOST_INTERFACE_H
#define OVELLINE_HOST_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostList {
    void *item;
    struct HostList *next; /* null at the end */
} HostList;

typedef struct HostVertex {
    float x, y, z;
} HostVertex;

/* One corner of a surface. */
typedef struct SurfaceVertex {
    HostVertex *vertex;
    float tx, ty;
    float normal[3];
} SurfaceVertex;

typedef struct HostSurface {
    HostList *vertlist;     /* corners: a list of SurfaceVertex */
    unsigned short numvert; /* corner count */
    unsigned short flags;
    float normal[3];
} HostSurface;

typedef struct HostObject HostObject; /* opaque */
typedef struct HostImage HostImage;   /* opaque */

typedef int (*HostListCompare)(const void *a, const void *b);
typedef void (*HostCommandHandler)(void);

/* Lists */
int list_count(HostList *list);
void *list_get_item(HostList *list, int index);
HostList *list_clone_all(HostList *list, int item_size);
void list_sort(HostList *list, HostListCompare compare);
HostList *list_add_item_head(HostList **head, void *item);

/* Objects and surfaces */
HostList *ac_selection_get_objects_ordered(void);
HostList *ac_object_get_surfacelist(HostObject *object);
HostList *ac_object_get_vertexlist(HostObject *object);
HostSurface *new_surface(void);
SurfaceVertex *surface_add_vertex(HostSurface *surface, HostVertex *vertex, float tx, float ty);
HostList *surface_get_triangulations(HostSurface *surface);
void ac_surfacelist_free(HostList **head);

/* Vertices */
HostVertex *new_vertex_set(float x, float y, float z);
HostVertex *vertex_clone(HostVertex *vertex);

/* Textures. "data" of an image is its pixel address, carried in an integer as
   wide as a pointer. */
int ac_object_has_texture(HostObject *object);
int ac_object_get_texture_index(HostObject *object);
HostImage *texture_id_to_image(int id);
void ac_image_get_dim(HostImage *image, int *width, int *height, int *depth);
int ac_entity_get_int_value(void *entity, const char *name, intptr_t *value);
float ac_object_get_texture_repeat_x(HostObject *object);
float ac_object_get_texture_repeat_y(HostObject *object);
float ac_object_get_texture_offset_x(HostObject *object);
float ac_object_get_texture_offset_y(HostObject *object);
int add_new_texture_reload(const char *path, const char *name);
void object_texture_set(HostObject *object, int texture_id);

/* Commands */
int ac_add_command(const char *name, HostCommandHandler handler);
int ac_add_tools_menu_item(const char *label, const char *action, const char *description);
/* filters: pairs of type name and pattern, then a null pointer. */
const char *ac_get_export_filename(const char *title, const char *const *filters);

/* Messages and progress */
void display_message(const char *format, ...);
void display_status(void);
void redraw_all(void);
void set_progress_bar(int percent);
void set_progress_bar_tick(int total, int done);

#ifdef __cplusplus
}
#endif

#endif
