// Component models: the dispatcher that chooses a model for each line of the components
// catalogue by its id (and, for unknown ids, its kind), and the family builders, each in its own
// source file. Depends on catalogue.h, voxel.h.
#pragma once

#include "catalogue.h"
#include "voxel.h"

// Builds the model of one component line. Returns 1 when the id belongs to a known family; 0 when
// it does not, in which case out holds a stand-in chosen by the line's kind.
int BuildComponentModel(const ComponentLine& c, Model& out);
// The material (table index) whose colour the contact sheet gives the model's material voxels.
int DisplayMaterial(const ComponentLine& c);

// Family builders; each handles the ids the dispatcher gives it.
Model BuildHullModel(const ComponentLine& c);    // plating, styled plating, edges and corners, full blocks
Model BuildConduitModel(const ComponentLine& c); // wires and pipes
Model BuildLightModel(const ComponentLine& c);   // lamps, beacon, light strip
Model BuildObjectModel(const ComponentLine& c);  // reticles, scaffold, multi-block objects, fittings
Model BuildMachineModel(const ComponentLine& c); // machine blocks, terminal, console, crates
Model BuildOrganicModel(const ComponentLine& c); // bones, arteries, tissue, heart, muscle, fungus
Model BuildNatureModel(const ComponentLine& c);  // rocks, crystals, melted, boiled, solidified

// Shapes shared by families: the eight plated forms (0 edge, 1 outer corner, 2 inner corner,
// 3 half slab, 4 rounded edge, 5 rounded corner, 6 bevelled edge, 7 bevelled corner). Edge forms
// are solid against +Z and -Y, corner forms against -X, +Y and +Z.
Shape PlatedForm(int form);
// One cell of a multi-block object modelled whole in placed orientation (y up): object(x, y, z)
// is the object's voxel, (ox, oy, oz) the cell's offset inside it in voxels. The result shows
// that cell when placed with Rotation 3 and Spin 0, as the object rule places every part.
Model ObjectPart(const Painter& object, int ox, int oy, int oz);
