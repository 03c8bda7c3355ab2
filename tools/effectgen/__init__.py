# The effect files' generators: the shared description pieces and one module a feature.
