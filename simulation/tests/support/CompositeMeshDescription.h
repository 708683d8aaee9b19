#pragma once

// The character description shared by the composite mesh tests and the simulation benchmark.
namespace SimulationTest {

// A texture compositor and a mesh compositor on the compositing sample media, with links
// made of "equal", "shift_hue" and "morph_bloodline_adjust".
inline const char* const CompositeMeshDescription = R"({
   "parameters" : {
      "sex" : { "title" : "Sex", "options" : "male|female", "default" : "female" },
      "skin-color" : { "title" : "Skin", "options" : "color", "default" : color(0.8, 0.2, 0.2, 1) },
      "build" : { "title" : "Build", "options" : "0..1", "default" : 0.5 }
   },
   "constants" : {
      "druna" : { "Bulge" : { "min" : -0.2, "max" : 0.6 } },
      "tarvi" : { "Bulge" : { "min" : -0.5, "max" : 0.4 } }
   },
   "texturecompositors" : {
      "[[instance-id]]-skin" : {
         "size" : vector2(64, 64),
         "layers" : {
            "base" : {
               "texture" : "images/compositing_skin_base.png",
               "color" : color(1, 1, 1, 1),
               "~links" : { "color" : { "~function" : "shift_hue", "in" : "[[skin-color]]", "shift" : 0.5 } }
            }
         }
      }
   },
   "meshcompositors" : {
      "body" : {
         "layers" : {
            "body" : {
               "mesh" : "compositing/body.mesh",
               "morphs" : {
                  "Bulge" : 0,
                  "~links" : { "Bulge" : { "~function" : "morph_bloodline_adjust", "primary-constants" : "[[druna]]",
                                           "secondary-constants" : "[[tarvi]]", "morph-id" : "Bulge",
                                           "blend" : { "~function" : "if",
                                                       "condition" : { "~function" : "equal", "a" : "[[sex]]", "b" : "male" },
                                                       "true" : 1, "false" : 0 } } }
               },
               "material" : { "shader" : "core/shaders/common.shader" }
            },
            "hat" : {
               "mesh" : "compositing/hat.mesh",
               "enabled" : false,
               "material" : { "shader" : "core/shaders/common.shader" },
               "~links" : { "enabled" : { "~function" : "equal", "a" : "[[sex]]", "b" : "male" } }
            }
         }
      },
      "shirt" : {
         "enabled" : false,
         "layers" : {
            "shirt" : { "mesh" : "compositing/shirt.mesh", "material" : { "shader" : "core/shaders/common.shader" } }
         },
         "~links" : { "enabled" : { "~function" : "equal", "a" : "[[sex]]", "b" : "male" } }
      }
   }
}
)";

} // namespace SimulationTest
