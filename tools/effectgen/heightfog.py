# The exponential height fog of the vertex programs, shared by the lit effects (through
# make-effects' VS_FOG), the cards and the spray.
#
# Per vertex p with the eye e, d = |p - e|: the fog's top h is HeightMax, raised or lowered by
# each wave whose Height is above 0.00001 by Height x a 2-D simplex noise (-1..1) of
# p.xy x Scale + Time x Speed. The height amount is
#   Density x exp(-falloff (e.z - h)) x (1 - exp(-falloff v.z d)) / (falloff v.z)
# written as Density x d x (exp(-falloff (e.z - h)) - exp(-falloff (p.z - h))) / k with
# k = falloff (p.z - e.z), which takes its limit Density x d x exp(-falloff (e.z - h)) where
# k^2 is below 1e-6 (level rays, falloff 0): no division by zero. The ordinary amount is
# FogParams.y x d. Each amount becomes a factor by the fog mode FogParams.x: none at 0.01 or
# less, 1 / exp(a) up to 1.01, 1 / exp(a^2) up to 2.01, above that 1 - saturate(a).
#
# No fog map is loaded, so the fog map's colour is the fog colour and its alpha 1 whatever
# UseFogMapColor and UseFogMapHeight say; SceneSizeFog is declared for the city to write but
# has nothing to place.

# The constant registers the code reads, by role; a caller moves them where its effect has room.
REGISTERS = {
    "eye": "c12", "fog": "c15", "params2": "c64", "params3": "c65", "wave1": "c66",
    "wave2": "c67", "scene": "c68", "time": "c69",
    # Literals: (0, 1, 1e-6, log2 e) as the lit effects define them, then the fog's own.
    "k": "c90", "modes": "c92", "noise": "c95", "hash": "c96", "misc": "c97",
}

# The fog's literals: the mode thresholds; the simplex skew F2, unskew G2,
# 2 G2 - 1 and the kernels' radius 0.5; the corner hash's weights; 33.33 (hash), 2, the noise
# scale 70 and the waves' cut 0.00001.
LITERALS = {
    "modes": "0.01, 1.01, 2.01, 0",
    "noise": "0.3660254, 0.21132487, -0.57735027, 0.5",
    "hash": "0.1031, 0.1130, 0.0973, 0.1099",
    "misc": "33.33, 2, 70, 0.00001",
}

# The variables the fog adds to an effect's vertex constants, in register order from the first.
VARIABLES = ["FogParams2", "FogParams3", "Wave1Params", "Wave2Params", "SceneSizeFog", "Time"]


def defs(registers=REGISTERS):
    return "".join(f"def {registers[role]}, {value}\n" for role, value in LITERALS.items())


def constants(first):
    """(type, variable, register, None) entries of the fog's variables from register first."""
    return [("Float4", name, first + i, None) for i, name in enumerate(VARIABLES)]


def _corner(c, x, g, d, t, n, K, first):
    """One simplex corner of both waves: the gradient hashed from the corner's integer
    coordinates c (wave 1 in xy, wave 2 in zw) dotted with the offset x, weighted by
    (0.5 - |x|^2)^4, added to n.xz."""
    code = f"""mul {g}, {c}.xxzz, {K['hash']}.xyxy
mad {g}, {c}.yyww, {K['hash']}.zwzw, {g}
frc {g}, {g}
add {t}, {g}, {K['misc']}.x
mul {g}, {g}, {t}
frc {g}, {g}
mad {g}, {g}, {K['misc']}.y, -{K['k']}.y
mul {g}, {g}, {x}
add {d}.xz, {g}.xxzz, {g}.yyww
mul {g}, {x}, {x}
add {g}.xz, {g}.xxzz, {g}.yyww
add {g}.xz, {K['noise']}.w, -{g}
max {g}.xz, {g}, {K['k']}.x
mul {g}.xz, {g}, {g}
mul {g}.xz, {g}, {g}
"""
    return code + (f"mul {n}.xz, {g}, {d}\n" if first else f"mad {n}.xz, {g}, {d}, {n}\n")


def waves(pos, out, r, K):
    """The fog's top into out.x: HeightMax plus both waves. r: eight scratch registers."""
    v, i, x0, x1, a, b, g, n = r
    code = f"""mov {a}.xy, {K['wave1']}.w
mov {a}.zw, {K['wave2']}.w
mul {v}, {pos}.xyxy, {a}
mov {a}.xy, {K['wave1']}.xy
mov {a}.zw, {K['wave2']}.xyxy
mad {v}, {K['time']}.x, {a}, {v}
add {a}.xz, {v}.xxzz, {v}.yyww
mad {a}, {a}.xxzz, {K['noise']}.x, {v}
frc {b}, {a}
add {i}, {a}, -{b}
add {a}.xz, {i}.xxzz, {i}.yyww
mad {x0}, {a}.xxzz, {K['noise']}.y, {v}
add {x0}, {x0}, -{i}
slt {a}.xz, {x0}.yyww, {x0}.xxzz
add {a}.yw, {K['k']}.y, -{a}.xxzz
add {x1}, {x0}, -{a}
add {x1}, {x1}, {K['noise']}.y
add {a}, {i}, {a}
"""
    # v is free once x0 is made: it takes the corners' dot products.
    code += _corner(i, x0, g, v, b, n, K, True)
    code += _corner(a, x1, g, v, b, n, K, False)
    code += f"add {x0}, {x0}, {K['noise']}.z\nadd {i}, {i}, {K['k']}.y\n"
    code += _corner(i, x0, g, v, b, n, K, False)
    return code + f"""mul {n}, {n}, {K['misc']}.z
max {n}, {n}, -{K['k']}.y
min {n}, {n}, {K['k']}.y
slt {g}.x, {K['misc']}.w, {K['wave1']}.z
slt {g}.z, {K['misc']}.w, {K['wave2']}.z
mul {g}.x, {g}.x, {K['wave1']}.z
mul {g}.z, {g}.z, {K['wave2']}.z
mad {out}.x, {g}.x, {n}.x, {K['params2']}.w
mad {out}.x, {g}.z, {n}.z, {out}.x
"""


def factors(pos, top, dist, out, r, K):
    """From the fog's top in top.x: the distance to the eye into dist.x, the ordinary factor
    into out.x and the height factor into out.y. r: four scratch registers."""
    a, b, c, s = r
    return f"""add {a}.xyz, {pos}, -{K['eye']}
dp3 {a}.w, {a}, {a}
max {a}.w, {a}.w, {K['k']}.z
rsq {b}.x, {a}.w
mul {dist}.x, {a}.w, {b}.x
mul {b}.z, {K['params3']}.y, {a}.z
add {c}.x, {K['eye']}.z, -{top}.x
add {c}.y, {pos}.z, -{top}.x
mul {c}.xy, {c}, {K['params3']}.y
mul {c}.xy, {c}, -{K['k']}.w
exp {c}.x, {c}.x
exp {c}.y, {c}.y
add {c}.z, {c}.x, -{c}.y
mul {s}.w, {b}.z, {b}.z
slt {s}.w, {s}.w, {K['k']}.z
add {a}.x, {b}.z, {s}.w
rcp {a}.x, {a}.x
mul {a}.x, {c}.z, {a}.x
lrp {a}.y, {s}.w, {c}.x, {a}.x
mul {a}.y, {a}.y, {dist}.x
mul {a}.y, {a}.y, {K['params2']}.y
mul {a}.x, {dist}.x, {K['fog']}.y
mul {b}.xy, {a}, -{K['k']}.w
exp {c}.x, {b}.x
exp {c}.y, {b}.y
mul {b}.xy, {a}, {a}
mul {b}.xy, {b}, -{K['k']}.w
exp {c}.z, {b}.x
exp {c}.w, {b}.y
max {a}.xy, {a}, {K['k']}.x
min {a}.xy, {a}, {K['k']}.y
slt {s}.xyz, {K['modes']}, {K['fog']}.x
add {b}.x, {s}.x, -{s}.y
add {b}.y, {s}.y, -{s}.z
add {c}, {c}, -{K['k']}.y
mad {out}.xy, {c}, {b}.x, {K['k']}.y
mad {out}.xy, {c}.zwww, {b}.y, {out}
mad {out}.xy, {a}, -{s}.z, {out}
max {out}.xy, {out}, {K['k']}.x
min {out}.xy, {out}, {K['k']}.y
"""


def blend(factor, r, K):
    """The height fog's blend towards the fog colour, min(1 - height factor, saturate(Opacity)),
    into factor.y in place of the height factor."""
    return f"""max {r}.x, {K['params2']}.x, {K['k']}.x
min {r}.x, {r}.x, {K['k']}.y
add {r}.y, {K['k']}.y, -{factor}.y
min {factor}.y, {r}.x, {r}.y
"""


def combined(factor, out, r, K):
    """What the device's fog factor must be for both blends: the ordinary factor factor.x
    times one less the height fog's blend, into out.x."""
    return blend(factor, r, K) + f"""add {r}.x, {K['k']}.y, -{factor}.y
mul {out}.x, {factor}.x, {r}.x
"""


def vertex_fog(pos, scratch, dist, out, registers=REGISTERS):
    """The whole fog of one vertex at pos: the defs it needs, then the factors (ordinary in
    out.x, height in out.y) and the distance in dist.x. scratch: eight registers, neither pos
    nor dist among them; out may be the first."""
    top = scratch[0]
    return (defs(registers) + waves(pos, top, scratch[:8], registers) +
            factors(pos, top, dist, out, scratch[1:5], registers))
