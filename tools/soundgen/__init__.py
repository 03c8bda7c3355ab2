# The sound synthesiser of tools/make-sounds: the building blocks (dsp) and one module per
# family of sounds (bells, ambience, cars, music).
